TLV range file of the board test's blocks: TLV 4 USB 'R' on the QRN 5+5 (0x4000), around its runs on seeds 8 to 11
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
 Gain   -1.037 / -0.9327    Offset     3.371 / 10.58    Noise   0.245 / 6.085
 Fo  5.417E+04 / 5.989E+04     Q   0.463 / 0.537
 Gain   -1.037 / -0.9327    Offset     4.5 / 9.53    Noise   -0.576 / 4.076
 Fo  2.544E+04 / 2.814E+04     Q   0.8187 / 0.9384
 Gain   -1.037 / -0.9327    Offset     4.943 / 9.067    Noise   -0.635 / 2.675
 Fo  9677 / 1.076E+04     Q   0.8 / 0.9118
 Gain   -1.037 / -0.9327    Offset     4.094 / 9.806    Noise   -0.074 / 3.394
 Fo  2.58E+04 / 2.853E+04     Q   0.8242 / 0.9399

Probe Offset Dac
 Min   -748.1 / -673   Max    691.3 / 767.1   Offset      7.558 / 11.51   Noise   -0.374 / 2.514

Slow Tau
 Tau 29.2 / 35.4   Amp     -0.2653 / -0.1892   Base     -0.8712 / -0.7496
 Tau     45.05 / 60.43   Amp   0.1772 / 0.2276   Base    -1.224 / -1.057
 Tau   362.3 / 429.7   Amp    -0.1905 / -0.1495   Base    -0.873 / -0.767
 Tau   861.2 / 1134   Amp     0.1495 / 0.1905   Base    -1.219 / -1.081

HF Comp
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    1.021 / 1.131    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   15.32 / 16.94    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

HF Gain    0.6706 / 0.7433

Probe To IMon1
 Gain   -1.037 / -0.9327    Offset     5.126 / 8.914    Noise   -0.522 / 2.562

Output Amp
 Gain   -1.066 / -0.9584    Offset     2.372 / 11.65    Noise   -0.337 / 6.457
 Gain   -2.128 / -1.92    Offset    8.112 / 19.99    Noise   2.415 / 10.11
 Gain   -4.253 / -3.843    Offset    18.91 / 36.95    Noise  3.591 / 21.34
 Gain  -10.67 / -9.568    Offset    45.89 / 93.61    Noise  8.286 / 54.43
 Gain  -21.37 / -19.11    Offset   97.18 / 183.4    Noise  21.46 / 101
 Gain  -42.98 / -37.98    Offset   162.8 / 405.5    Noise 60.95 / 200.8

Output Amp Filter
 Gain    1.12 / 1.244    Offset     2.95 / 11    Noise   0.256 / 5.944
 Gain    1.06 / 1.189    Offset     4.447 / 9.463    Noise   -0.343 / 3.863
 Gain    0.8729 / 0.9711    Offset     5.095 / 8.905    Noise   -0.674 / 2.764
 Gain    1.06 / 1.189    Offset     3.056 / 10.91    Noise   -0.865 / 4.185

Filter 2
 Gain    0.9584 / 1.066    Offset    -8.696 / -5.354    Noise   -0.794 / 1.734
 Gain   -1.066 / -0.9584    Offset     5.326 / 8.664    Noise   -0.974 / 1.884
 Gain   -1.065 / -0.9574    Offset     5.394 / 8.576    Noise   -0.837 / 1.977

Clipping
 Min -1.071E+04 / -9689   Max  9689 / 1.071E+04   Offset      -1.01 / 1.01   Noise   -1.01 / 1.01

Mux Source
 Gain    0.947 / 1.053    Offset     0.4095 / 2.721    Noise   -1.102 / 1.162

F2 Response
 Fo  463.5 / 512.5     Q   0.482 / 0.558
 Fo  466.2 / 515.4     Q   0.7575 / 0.8625
 Fo  466.3 / 515.5     Q   1.271 / 1.429
 Fo  4478 / 4963     Q   0.52 / 0.6
 Fo  4661 / 5166     Q   0.729 / 0.831
 Fo  4665 / 5159     Q   1.233 / 1.387

Offset Dac
 Min    -53.94 / -46.66   Max    435.6 / 483.8   Offset      0.407 / 2.743   Noise   -1.074 / 1.214

Out 1 pF
 Gain   94.23 / 104.2    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

Out 10 pF
 Gain  95.86 / 106    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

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
 Fo  4.007E+04 / 4.431E+04     Q   0.653 / 0.747
 Fo  9220 / 1.019E+04     Q   0.425 / 0.495

CC FeedThru
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

CCStepResponse   -0.003 / 0.003
                 -0.003 / 0.003

CCVmon Gain    -0.003 / 0.003

CCStim Gain    -0.003 / 0.003
       Gain    -0.003 / 0.003
       Gain    -0.003 / 0.003

G-Leak
 Gain   -1.019 / -0.9166    Offset     -3.016 / 11.29    Noise   0.149 / 4.131
 Gain   -10.23 / -9.246    Offset   -48.89 / -39.17    Noise   0.149 / 4.131

G-Leak FeedThru   0.003691 / 0.008409

V-ref
 Gain    0.09105 / 0.107    Offset     -0.514 / 1.754    Noise   -0.793 / 1.413

Vp Offset Dac
 Min   -209.2 / -187   Max    192.7 / 215.5   Offset      1.861 / 4.379   Noise   -0.793 / 1.413

Stim to 10pF Gain    -0.003 / 0.003

R Series
 Gain    -0.003021 / 0.003023    Offset     -0.5216 / 1.769    Noise   -0.7968 / 1.421
 Gain    -0.003025 / 0.003028    Offset     -0.518 / 1.766    Noise   -0.795 / 1.42
 Gain    -0.1075 / -0.09146    Offset     -0.5174 / 1.767    Noise   -2.667 / 2.979
 Gain    -0.5323 / -0.4758    Offset     -0.5211 / 1.77    Noise   -2.667 / 2.979

Rs comp tau
 Tau    9.509 / 10.53   Amp    0.712 / 0.808   Base     -0.535 / -0.465
 Tau    95.06 / 105.1   Amp    0.484 / 0.556   Base     -0.535 / -0.465

CFastAmp1_10pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.1347 / 0.1552    Offset     -0.466 / 1.816    Noise   -1.032 / 1.292
 Gain    0.1053 / 0.1227    Offset     -0.4115 / 1.671    Noise   -1.01 / 1.01
 Gain    0.2127 / 0.2414    Offset     0.1775 / 2.322    Noise   -1.01 / 1.01
 Gain    0.4283 / 0.4797    Offset     1.272 / 3.728    Noise   -0.793 / 1.413

CFastAmp2_10pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.1347 / 0.1552    Offset     -0.463 / 1.813    Noise   -0.979 / 1.229
 Gain    0.1053 / 0.1227    Offset     -0.4115 / 1.671    Noise   -1.01 / 1.01
 Gain    0.2127 / 0.2414    Offset     0.1775 / 2.322    Noise   -1.01 / 1.01
 Gain    0.4283 / 0.4797    Offset     1.272 / 3.728    Noise   -0.793 / 1.413
 Gain    0.8606 / 0.9575    Offset     3.443 / 5.938    Noise   -1.063 / 1.073

CFastTaus
 Tau     -1E20 / 1E20   Amp     -1E20 / 1E20   Base     -1E20 / 1E20
 Tau    10.449 / 11.991   Amp     0.3965 / 0.4635   Base    -0.0225 / 0.0025
 Tau     0.2935 / 0.7665   Amp     0.387 / 0.453   Base    -0.0225 / 0.0025
 Tau     0.797 / 1.323   Amp     0.387 / 0.453   Base    -0.0225 / 0.0025
 Tau     1.785 / 2.415   Amp     0.387 / 0.453   Base    -0.033 / -0.007
 Tau     3.932 / 4.788   Amp     0.3775 / 0.4425   Base    -0.033 / -0.007

CSlow
 Gain    -0.003 / 0.003    Offset    -2.322 / -0.1775    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -3.696 / -1.363    Noise   -1 / 1.19
 Gain    -0.003 / 0.003    Offset    -2.322 / -0.1775    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -1.671 / 0.4115    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -1.336 / 0.7155    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset    -1.337 / 0.9275    Noise   -0.937 / 1.307

GSeries
 Tau    46.38 / 51.28   Amp     0.4745 / 0.5455   Base    -0.535 / -0.465
 Tau  -1E20 / 1E20   Amp     -1E20 / 1E20   Base    -1E20 / 1E20
 Tau   463.5 / 512.9   Amp     0.463 / 0.537   Base    -0.537 / -0.463
 Tau73798 -1E20 / 1E20   Amp     -1E20 / 1E20   Base    -1E20 / 1E20

Rs factor
 Tau -1E20 / 1E20   Amp     -1E20 / 1E20   Base    -1E20 / 1E20

CSlow to 1 pF
 Gain   -0.528 / -0.472    Offset    -3.696 / -1.363    Noise   -0.94 / 1.14
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

CSlow to 10 pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   -0.528 / -0.472    Offset    -3.76 / -1.31    Noise   -0.993 / 1.203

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

V-ref_x2
 Gain    0.4692 / 0.5249    Offset     -0.514 / 1.754    Noise   -0.793 / 1.413

VmonFilter
 Gain    0.9423 / 1.048    Offset     4.034 / 6.585    Noise   -1.01 / 1.01

TLV3-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9479 / 1.054     y3  0.8035 / 0.8944

TLV4plus-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9479 / 1.054     y3  0.8035 / 0.8944

TLV4-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9479 / 1.054     y3  0.8035 / 0.8944

TLV4USB-F1_100kHz_Risetime
 Amp  0.9323 / 1.038     y1  0.9471 / 1.055     y2  0.9473 / 1.055     y3  0.8046 / 0.8914

END of SELFTEST
