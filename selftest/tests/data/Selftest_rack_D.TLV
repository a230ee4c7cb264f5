TLV range file of the board test's blocks: board 'D' on the ZRV-24 (no options), around its runs on seeds 8 to 11
Version 2.3

CFast Table:
 med,  10 kHz   0.5e-12 / 4.5e-12
 med,  30 kHz   0.66e-12 / 6.0e-12
 high, 30 kHz   0.26e-12 / 2.4e-12

HFCal:
 med     < 0.02
 high    < 0.025

Test Results:

MuxTransfer
 Gain    -0.003 / 0.003    Offset     1.365 / 3.635    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     1.365 / 3.635    Noise   -1.01 / 1.01
 Gain    0.947 / 1.053    Offset     1.365 / 3.635    Noise   -1.01 / 1.01
 Gain    0.947 / 1.053    Offset     1.365 / 3.635    Noise   -1.01 / 1.01

Filter1 Response
 Gain   -1.037 / -0.9327    Offset     3.935 / 10.14    Noise   0.471 / 5.859
 Fo  5.417E+04 / 5.989E+04     Q   0.463 / 0.537
 Gain   -1.037 / -0.9327    Offset     4.563 / 9.437    Noise   -0.505 / 3.885
 Fo  2.528E+04 / 2.831E+04     Q   0.8335 / 0.9465
 Gain   -1.037 / -0.9327    Offset     4.694 / 9.276    Noise   -0.794 / 2.864
 Fo  9613 / 1.065E+04     Q   0.824 / 0.936
 Gain   -1.037 / -0.9327    Offset     4.573 / 9.487    Noise   -1.243 / 4.613
 Fo  2.568E+04 / 2.864E+04     Q   0.8335 / 0.9465

Probe Offset Dac
 Min   -294.5 / -262.6   Max    281.1 / 313.7   Offset      7.05 / 11.99   Noise   -0.501 / 2.601

Slow Tau
 Tau 29.2 / 35.4   Amp     -0.2453 / -0.1892   Base     -0.8712 / -0.7496
 Tau     52.4 / 64.1   Amp   0.1772 / 0.2276   Base    -1.224 / -1.057
 Tau   334 / 468.7   Amp    -0.1905 / -0.1495   Base    -0.873 / -0.767
 Tau   850.6 / 1145   Amp     0.0895 / 0.2405   Base    -1.219 / -1.081

HF Comp
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    1.021 / 1.131    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   15.32 / 16.94    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

HF Gain    0.6621 / 0.7339

Probe To IMon1
 Gain   -1.037 / -0.9327    Offset     4.858 / 9.102    Noise   -0.801 / 2.851

Output Amp
 Gain   -1.066 / -0.9584    Offset     4.173 / 9.837    Noise   -0.235 / 6.485
 Gain   -2.128 / -1.92    Offset    5.679 / 22.59    Noise   1.278 / 11.23
 Gain   -4.253 / -3.843    Offset    18.9 / 38.13    Noise  5.667 / 19.38
 Gain  -10.64 / -9.598    Offset    47.28 / 93.97    Noise  -5.777 / 67.87
 Gain  -21.28 / -19.22    Offset   62.59 / 216.8    Noise  26.23 / 97.11
 Gain  -42.7 / -38.22    Offset   181.9 / 379.6    Noise 29.74 / 224.4

Output Amp Filter
 Gain    1.08 / 1.211    Offset     2.96 / 11.06    Noise   -1.422 / 7.832
 Gain    0.9071 / 1.009    Offset     4.653 / 9.287    Noise   -0.226 / 3.596
 Gain    0.9527 / 1.059    Offset     4.719 / 9.291    Noise   -0.448 / 2.538
 Gain    0.9071 / 1.009    Offset     4.469 / 9.501    Noise   -0.689 / 4.189

Filter 2
 Gain    0.9584 / 1.066    Offset    -8.805 / -5.155    Noise   -0.815 / 1.695
 Gain   -1.066 / -0.9584    Offset     5.379 / 8.601    Noise   -0.861 / 1.771
 Gain   -1.065 / -0.9574    Offset     5.182 / 8.808    Noise   -0.897 / 2.027

Clipping
 Min -1.071E+04 / -9689   Max  9499 / 1.05E+04   Offset      -1.01 / 1.01   Noise   -1.01 / 1.01

Mux Source
 Gain    0.947 / 1.053    Offset     0.4065 / 2.724    Noise   -1.155 / 1.225

F2 Response
 Fo  463.5 / 512.5     Q   0.482 / 0.558
 Fo  466.2 / 515.4     Q   0.7575 / 0.8625
 Fo  466.3 / 515.5     Q   1.271 / 1.429
 Fo  4482 / 4967     Q   0.52 / 0.6
 Fo  4657 / 5162     Q   0.729 / 0.831
 Fo  4663 / 5157     Q   1.233 / 1.387

Offset Dac
 Min    -53.94 / -46.66   Max    435.6 / 483.8   Offset      0.3565 / 2.804   Noise   -1.074 / 1.214

Out 1 pF
 Gain   94.23 / 104.2    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

Out 10 pF
 Gain  95.85 / 106    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

Auto Zero
 Fo  0.09319 / 0.1074     Q  91.22 / 100.8

Stim Buffer
 Gain    0.9442 / 1.05    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

Stim Scaling
 Gain   -0.1122 / -0.0958    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.09105 / 0.107    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

Stim Dac And Filter
 Gain   -1.053 / -0.947    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   -1.053 / -0.947    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

Stim Filter
 Fo  4.007E+04 / 4.431E+04     Q   0.6625 / 0.7575
 Fo  9224 / 1.02E+04     Q   0.425 / 0.495

CC FeedThru
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

CCStepResponse   -0.003 / 0.003
                 -0.003 / 0.003

CCVmon Gain    -0.003 / 0.003

CCStim Gain    -0.003 / 0.003
       Gain    -0.003 / 0.003
       Gain    -0.003 / 0.003

G-Leak
 Gain   -1.019 / -0.9166    Offset     -0.4545 / 5.075    Noise   1.243 / 6.647
 Gain   -10.23 / -9.246    Offset   -47.99 / -40.41    Noise   -0.745 / 2.955

G-Leak FeedThru   0.003565 / 0.008293

V-ref
 Gain    0.09105 / 0.107    Offset     -0.5645 / 1.815    Noise   -2.653 / 2.963

Vp Offset Dac
 Min   -209.2 / -187   Max    192.7 / 215.5   Offset      1.861 / 4.379   Noise   -2.653 / 2.963

Stim to 10pF Gain    -0.003 / 0.003

R Series
 Gain    -0.00301 / 0.003008    Offset     -0.5211 / 1.77    Noise   -2.667 / 2.979
 Gain    -0.003023 / 0.003021    Offset     -0.5253 / 1.772    Noise   -0.7987 / 1.423
 Gain    -0.1075 / -0.09146    Offset     -0.5246 / 1.773    Noise   -2.665 / 2.977
 Gain    -0.5323 / -0.4758    Offset     -0.5143 / 1.763    Noise   -0.7931 / 1.418

Rs comp tau
 Tau    9.585 / 10.62   Amp    0.7025 / 0.7975   Base     -0.5455 / -0.4745
 Tau    94.99 / 105   Amp    0.484 / 0.556   Base     -0.535 / -0.465

CFastAmp1_10pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.1347 / 0.1552    Offset     -0.463 / 1.813    Noise   -0.979 / 1.229
 Gain    0.1053 / 0.1227    Offset     -0.4115 / 1.671    Noise   -1.01 / 1.01
 Gain    0.2127 / 0.2414    Offset     0.1775 / 2.322    Noise   -1.01 / 1.01
 Gain    0.4283 / 0.4797    Offset     1.212 / 3.778    Noise   -0.793 / 1.413

CFastAmp2_10pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.1347 / 0.1552    Offset     -0.466 / 1.816    Noise   -1.092 / 1.342
 Gain    0.1053 / 0.1227    Offset     -0.4115 / 1.671    Noise   -1.01 / 1.01
 Gain    0.2127 / 0.2414    Offset     0.1775 / 2.322    Noise   -1.01 / 1.01
 Gain    0.4283 / 0.4797    Offset     1.272 / 3.728    Noise   -0.793 / 1.413
 Gain    0.8606 / 0.9575    Offset     3.443 / 5.938    Noise   -1.063 / 1.073

CFastTaus
 Tau     -1E20 / 1E20   Amp    -1E20 / 1E20   Base     -1E20 / 1E20
 Tau    10.183 / 11.697   Amp     0.3965 / 0.4635   Base    -0.0225 / 0.0025
 Tau     0.2555 / 0.7245   Amp     0.3965 / 0.4635   Base    -0.0225 / 0.0025
 Tau     0.721 / 1.239   Amp     0.3965 / 0.4635   Base    -0.0225 / 0.0025
 Tau     1.766 / 2.394   Amp     0.3965 / 0.4635   Base    -0.0225 / 0.0025
 Tau     3.97 / 4.83   Amp     0.387 / 0.453   Base    -0.0225 / 0.0025

CSlow
 Gain    -0.003 / 0.003    Offset    -2.322 / -0.1775    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -3.696 / -1.363    Noise   -1 / 1.19
 Gain    -0.003 / 0.003    Offset    -2.322 / -0.1775    Noise   -1.01 / 1.01
 Gain   -0.003 / 0.003    Offset    -1.671 / 0.4115    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -1.336 / 0.7155    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -1.337 / 0.9275    Noise   -0.937 / 1.307

GSeries
 Tau    46.69 / 52.05   Amp     0.4915 / 0.5685   Base    -0.537 / -0.463
 Tau     -1E20 / 1E20   Amp     -1E20 / 1E20   Base     -1E20 / 1E20
 Tau   463.5 / 512.9   Amp     0.463 / 0.537   Base    -0.537 / -0.463
 Tau     -1E20 / 1E20   Amp     -1E20 / 1E20   Base     -1E20 / 1E20

Rs factor
 Tau     -1E20 / 1E20   Amp     -1E20 / 1E20   Base     -1E20 / 1E20

CSlow to 1 pF
 Gain   -0.528 / -0.472    Offset    -3.696 / -1.363    Noise   -0.94 / 1.14
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

CSlow to 10 pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   -0.528 / -0.472    Offset    -3.76 / -1.31    Noise   -1.053 / 1.253

Dac-0 to Test Input
 Gain 1 # 5%    Offset < 2      Noise 0 / 0.5

Dac-1 to Stim Input
 Gain 1 # 5%    Offset < 2      Noise 0 / 0.5

VMon to ADC-0
 Gain 1 # 3%    Offset < 10      Noise 0 / 0.5

IMon1 to Adc-1
 Gain 1 # 3%    Offset < 15      Noise 0 / 0.5

IMon2 to Adc-2
 Gain 1 # 3%    Offset < 15      Noise 0 / 0.5

VMon to VMonAdc
 Gain 1 # 3%    Offset < 10      Noise 0 / 0.5
 Gain 10 # 3%    Offset < 100      Noise 0 / 1

IMon2 to IMonAdc
 Gain 1 # 3%    Offset < 15      Noise 0 / 0.5

DacTest-IC4A   100
DacTest-IC4B   101
DacTest-IC7A   102
DacTest-IC7B   103
DacTest-IC8A   104
DacTest-IC8B   105
DacTest-IC12A  106
DacTest-IC12B  107
DacTest-IC25A  108
DacTest-IC25B  109
DacTest-IC34A  110
DacTest-IC34B  111
DacTest-IC41A  112
DacTest-IC41B  113
DacTest-IC50A  114
DacTest-IC50B  115
DacTest-IC56A  116
DacTest-IC56B  117

TLV3: Input10M
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5

CMR
 Gain 0 # 0.01    Offset < 2      Noise 0 / 0.5

Offsets - low :  < 5
        - med :  < 5
        - high:  < 5

ProbeOut -   0V:  < 10
         -   5V:  4990 / 5010
         - diff:  4990 / 5010

Test1pF
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5

Test10pF
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5
 Gain 1 # 2%    Offset < 2      Noise 0 / 0.5

Noise   - low :  0 / 2e-3
                 0 / 2e-3
                 0 / 2e-3
                 0 / 2e-3
        - med :  0 / 2e-3
                 0 / 2e-3
                 0 / 2e-3
                 0 / 2e-3
        - high:  0 / 2e-3
                 0 / 2e-3
                 0 / 2e-3
                 0 / 2e-3

NoiseTest
 Noise20   < 30
 Noise100  < 60

Modifications:

TLV3-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9099 / 1.012     y3  0.2905 / 0.3275

TLV4plus-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9099 / 1.012     y3  0.2905 / 0.3275

TLV4-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9099 / 1.012     y3  0.2905 / 0.3275

TLV4USB-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9099 / 1.012     y3  0.2905 / 0.3275

END of SELFTEST
