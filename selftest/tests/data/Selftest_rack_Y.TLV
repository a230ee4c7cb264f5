TLV range file of the board test's blocks: TLV 4 USB 'Y' on the QRN 5+5 (0x4000), around its runs on seeds 8 to 11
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
 Gain   -1.037 / -0.9327    Offset     3.881 / 10.06    Noise   0.203 / 6.007
 Fo  5.69E+04 / 7.2E+04     Q   0.463 / 0.537
 Gain   -1.037 / -0.9327    Offset     4.554 / 9.446    Noise   -0.784 / 4.174
 Fo  2.544E+04 / 2.814E+04     Q   0.8192 / 0.9378
 Gain   -1.037 / -0.9327    Offset     4.697 / 9.273    Noise   -0.561 / 2.651
 Fo  9679 / 1.076E+04     Q   0.8002 / 0.9118

Probe Offset Dac
 Min   -748.5 / -672.5   Max    690.6 / 767.5   Offset      7.236 / 11.72   Noise   -0.568 / 2.638

Slow Tau
 Tau 30.49 / 34.39   Amp     -0.2463 / -0.1885   Base     -0.8743 / -0.7463
 Tau     40.92 / 64.24   Amp   0.1743 / 0.2305   Base    -1.233 / -1.047
 Tau   343.1 / 454.7   Amp    -0.1905 / -0.1495   Base    -0.873 / -0.767
 Tau  841.6 / 1154   Amp     0.1495 / 0.1905   Base    -1.219 / -1.081

HF Comp
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    1.021 / 1.131    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   15.32 / 16.94    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

HF Gain    0.6706 / 0.7433

Probe To IMon1
 Gain   -1.037 / -0.9327    Offset     5.22 / 8.76    Noise   -0.55 / 2.51

Output Amp
 Gain   -1.066 / -0.9584    Offset     1.857 / 11.91    Noise   -0.016 / 6.246
 Gain   -2.128 / -1.92    Offset    6.221 / 21.42    Noise   0.23 / 12.03
 Gain   -4.258 / -3.837    Offset    18.23 / 38.66    Noise  4.226 / 20.9
 Gain  -10.65 / -9.588    Offset    50.96 / 90.68    Noise  7.53 / 55.29
 Gain  -21.35 / -19.13    Offset   79.98 / 198.5    Noise  17.29 / 106.5
 Gain  -43.05 / -37.86    Offset   155.8 / 406.3    Noise 50.23 / 193.3

Output Amp Filter
 Gain    1.12 / 1.244    Offset     4.178 / 9.902    Noise   0.002 / 6.118
 Gain    1.06 / 1.189    Offset     4.094 / 9.926    Noise   -0.961 / 4.491
 Gain    0.8729 / 0.9711    Offset     4.586 / 9.494    Noise   -0.928 / 2.938

Filter 2
 Gain    0.9584 / 1.066    Offset    -8.83 / -5.17    Noise   -0.748 / 1.658
 Gain   -1.066 / -0.9584    Offset     5.484 / 8.497    Noise   -0.907 / 1.847
 Gain   -1.065 / -0.9574    Offset     5.204 / 8.826    Noise   -0.844 / 1.964

Clipping
 Min -1.071E+04 / -9689   Max  9689 / 1.071E+04   Offset      -1.01 / 1.01   Noise   -1.01 / 1.01

Mux Source
 Gain    0.947 / 1.053    Offset     0.4635 / 2.676    Noise   -1.148 / 1.238

F2 Response
 Fo  463 / 513.1     Q   0.482 / 0.558
 Fo  466.2 / 515.4     Q   0.7575 / 0.8625
 Fo  466.3 / 515.5     Q   1.271 / 1.429
 Fo  4483 / 4957     Q   0.52 / 0.6
 Fo  4666 / 5160     Q   0.729 / 0.831
 Fo  4665 / 5159     Q   1.233 / 1.387

Offset Dac
 Min    -53.94 / -46.66   Max    435.6 / 483.8   Offset      0.4135 / 2.756   Noise   -1.067 / 1.227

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
 Gain   -1.019 / -0.9166    Offset     -3.208 / 11.65    Noise   0.255 / 4.005
 Gain   -10.23 / -9.246    Offset   -48.21 / -39.83    Noise   0.255 / 4.005

G-Leak FeedThru   0.003684 / 0.008413

V-ref
 Gain    0.09105 / 0.107    Offset     -0.514 / 1.754    Noise   -0.793 / 1.413

Vp Offset Dac
 Min   -209.2 / -187   Max    192.7 / 215.5   Offset      1.861 / 4.379   Noise   -2.653 / 2.963

Stim to 10pF Gain    -0.003 / 0.003

R Series
 Gain -1E20 / 1E20    Offset -1E20 / 1E20    Noise -1E20 / 1E20
 Gain -1E20 / 1E20    Offset -1E20 / 1E20    Noise -1E20 / 1E20
 Gain -1E20 / 1E20    Offset -1E20 / 1E20    Noise -1E20 / 1E20
 Gain -1E20 / 1E20    Offset -1E20 / 1E20    Noise -1E20 / 1E20

Rs comp tau
 Tau -1E20 / 1E20    Amp -1E20 / 1E20    Base -1E20 / 1E20
 Tau -1E20 / 1E20    Amp -1E20 / 1E20    Base -1E20 / 1E20

CFastAmp1_10pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.1347 / 0.1552    Offset     -0.5765 / 1.926    Noise   -1.092 / 1.342
 Gain    0.1053 / 0.1227    Offset     -0.4115 / 1.671    Noise   -1.01 / 1.01
 Gain    0.2127 / 0.2414    Offset     0.1775 / 2.322    Noise   -1.01 / 1.01
 Gain    0.4283 / 0.4797    Offset     1.272 / 3.728    Noise   -0.793 / 1.413

CFastAmp2_10pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    0.1347 / 0.1552    Offset     -0.463 / 1.813    Noise   -0.979 / 1.229
 Gain    0.1053 / 0.1227    Offset     -0.4115 / 1.671    Noise   -1.01 / 1.01
 Gain    0.2127 / 0.2414    Offset     0.1775 / 2.322    Noise   -1.01 / 1.01
 Gain    0.4283 / 0.4797    Offset     1.272 / 3.728    Noise   -0.793 / 1.413
 Gain    0.8606 / 0.9575    Offset     3.44 / 5.941    Noise   -1.116 / 1.136

CFastTaus
 Tau     -1E20 / 1E20   Amp    -1E20 / 1E20   Base     -1E20 / 1E20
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
 Gain    -0.003 / 0.003    Offset    -1.398 / 0.978    Noise   -0.997 / 1.357

GSeries
 Tau    46.38 / 51.28   Amp     0.4745 / 0.5455   Base    -0.535 / -0.465
 Tau     -1E20 / 1E20   Amp     -1E20 / 1E20   Base     -1E20 / 1E20
 Tau   463.5 / 512.9   Amp     0.463 / 0.537   Base    -0.537 / -0.463
 Tau     -1E20 / 1E20   Amp     -1E20 / 1E20   Base     -1E20 / 1E20

Rs factor
 Tau -1E20 / 1E20   Amp     -1E20 / 1E20   Base    -1E20 / 1E20

CSlow to 1 pF
 Gain   -0.528 / -0.472    Offset    -3.696 / -1.363    Noise   -1 / 1.19
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01

CSlow to 10 pF
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain    -0.003 / 0.003    Offset     -1.01 / 1.01    Noise   -1.01 / 1.01
 Gain   -0.528 / -0.472    Offset    -3.696 / -1.363    Noise   -1 / 1.19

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
 Gain    0.4692 / 0.5249    Offset     -0.5645 / 1.815    Noise   -2.653 / 2.963

VmonFilter
 Gain    0.9423 / 1.048    Offset     4.034 / 6.585    Noise   -1.01 / 1.01

TLV3-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9479 / 1.054     y3  0.7975 / 0.8994

TLV4plus-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9479 / 1.054     y3  0.7975 / 0.8994

TLV4-F1_100kHz_Risetime
 Amp  0.9327 / 1.037     y1  0.9479 / 1.054     y2  0.9479 / 1.054     y3  0.7975 / 0.8994

TLV4USB-F1_100kHz_Risetime
 Amp  0.9326 / 1.037     y1  0.9471 / 1.055     y2  0.9471 / 1.055     y3  0.8046 / 0.8914

RefGainTrimDac   -1E20 / 1E20
                 -1E20 / 1E20
RefGainTrimSpan  -1E20 / 1E20
                 -1E20 / 1E20

END of SELFTEST
