Range file of the simulated boards, calibrated: ZRV-24 A B C D P Z, ZRV-28 G K L M Q, QRN 2400 E F I J O S U, QRN 5+5 H N R T Y
Version 9.8

CFast Table:
 med,  10 kHz   0.5e-12 / 4.5e-12
 med,  30 kHz   0.66e-12 / 6.0e-12
 high, 30 kHz   0.26e-12 / 2.4e-12

HFCal:
 med     < 0.02
 high    < 0.025

Test Results:

MuxTransfer
 Gain -0.01 / 0.01    Offset < 10      Noise 0 / 0.51
 Gain -0.01 / 0.01    Offset < 10      Noise 0 / 0.51
 Gain 1 # 5%    Offset < 10      Noise 0 / 0.51
 Gain 1 # 5%    Offset < 10      Noise 0 / 0.51

Filter1 Response
 Gain -1.03725 / -0.93275    Offset 4.1995 / 9.8105      Noise 1.123 / 5.157
 Fo 54170 / 59890    Q  0.463 / 0.537
 Gain -1.03725 / -0.93275    Offset 4.175 / 9.745      Noise 0 / 3.563
 Fo 25333 / 28237    Q  0.824 / 0.936
 Gain -1.03725 / -0.93275    Offset 5.113 / 8.887      Noise 0.144 / 1.886
 Fo 9613.6 / 10646    Q  0.805 / 0.915
 Gain -1.03725 / -0.93275    Offset 4.9025 / 9.0775      Noise 0.143 / 3.337
 Fo 25704 / 28646    Q  0.824 / 0.936

Probe Offset Dac
 Min -293.3 / -263.7    Max 281.6 / 313.2    Offset 7.4105 / 11.5995    Noise 0 / 2.353
 Min -748.063 / -673.037    Max 690.707 / 767.593    Offset 7.4105 / 11.5995    Noise 0 / 2.353

Slow Tau
 Tau 29.487 / 44.083    Amp -0.22643 / -0.18357    Base -0.8625 / -0.7575
 Tau 43.6665 / 61.3835    Amp 0.16465 / 0.20535    Base -1.209 / -1.071
 Tau 308.952 / 480.318    Amp -0.1849 / -0.1451    Base -1.871 / 0.231
 Tau 867.576 / 1127.68    Amp 0.1451 / 0.1849    Base -2.2175 / -0.0825

HF Comp
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain 1.0084 / 1.1426    Offset < 2      Noise 0 / 0.51
 Gain 15.311 / 16.951    Offset < 2      Noise 0 / 0.51

HF  Gain 0.66926 / 0.74474

Probe To IMon1
 Gain -1.03725 / -0.93275    Offset 4.46 / 9.58      Noise 0 / 2.125

Output Amp
 Gain -1.0656 / -0.9584    Offset 4.1805 / 9.8995      Noise 1.395 / 4.855
 Gain -2.1282 / -1.9198    Offset 7.9135 / 20.2465      Noise 1.129 / 11.141
 Gain -4.2584 / -3.8366    Offset 18.493 / 37.197      Noise 5.94 / 18.3
 Gain -10.6571 / -9.58385    Offset 45.927 / 96.433      Noise 14.875 / 47.485
 Gain -21.3997 / -19.0823    Offset 97.3725 / 181.637      Noise 16.957 / 106.883
 Gain -43.2131 / -37.7448    Offset 206.181 / 358.119      Noise 73.086 / 185.294

Output Amp Filter
 Gain 1.11485 / 1.25015    Offset 3.049 / 11.151      Noise 0.572 / 5.748
 Gain 1.05975 / 1.18925    Offset 4.171 / 9.929      Noise 0.33 / 3.2
 Gain 0.8729 / 0.9711    Offset 5.129 / 8.911      Noise 0 / 2.277
 Gain 1.05975 / 1.18925    Offset 4.73 / 9.39      Noise 0.196 / 3.274

Filter 2
 Gain 0.9584 / 1.0656    Offset -8.4875 / -5.4925      Noise 0 / 1.208
 Gain -1.0656 / -0.9584    Offset 4.8955 / 9.0945      Noise 0 / 1.371
 Gain -1.06455 / -0.95745    Offset 5.2765 / 8.6735      Noise 0 / 1.414

Clipping
 Min -10500 / -9500    Max 9500 / 10500    Offset < 5    Noise 0 / 0.51

Mux Source
 Gain 0.947 / 1.053    Offset 0.4155 / 2.7145      Noise 0 / 0.725

F2 Response
 Fo 463.498 / 512.502    Q  0.5 / 0.9
 Fo 466.158 / 515.442    Q  0.5 / 0.9
 Fo 466.253 / 515.547    Q  1.2705 / 1.4295
 Fo 4483 / 4957    Q  0.5 / 0.9
 Fo 4661.3 / 5165.7    Q  0.5 / 0.9
 Fo 4660.35 / 5164.65    Q  1.2325 / 1.3875

Offset Dac
 Min -53.939 / -46.661    Max 435.591 / 483.809    Offset < 5    Noise 0 / 0.664

Out 1 pF
 Gain 94.2377 / 104.175    Offset < 2      Noise 0 / 0.51
Out 10 pF
 Gain 95.8517 / 105.959    Offset < 2      Noise 0 / 0.51
Auto Zero
 Fo 0.093185 / 0.107415    Q  91.2165 / 100.844

Stim Buffer
 Gain 0.94415 / 1.04985    Offset < 2      Noise 0 / 0.51

Stim Scaling
 Gain -0.1122 / -0.0958    Offset < 2      Noise 0 / 0.51
 Gain 0.09105 / 0.10695    Offset < 2      Noise 0 / 0.51

Stim Dac And Filter
 Gain -1.053 / -0.947    Offset < 2      Noise 0 / 0.51
 Gain -1.053 / -0.947    Offset < 2      Noise 0 / 0.51

Stim Filter
 Fo 40070.5 / 44309.5    Q  0.5 / 0.9
 Fo 9219.7 / 10192.3    Q  0.425 / 0.495

CC FeedThru
 Gain 0 # 0.002    Offset < 2      Noise 0 / 0.51

CCStepResponse  -0.468 / -0.428
                -1.171 / -1.071
CCVmon  Gain 0.989 / 1.082
CCStim  Gain 0.391 / 0.427
        Gain 0.0391 / 0.0427
        Gain 0.388 / 0.424

G-Leak
 Gain -1.0194 / -0.9166    Offset -3.077 / 11.407      Noise 0.31 / 3.97
 Gain -10.2258 / -9.2462    Offset -48.312 / -39.688      Noise 0.31 / 3.97

G-Leak FeedThru  < 0.01

V-ref
 Gain 0.09105 / 0.10695    Offset < 2      Noise 0 / 2.463

Vp Offset Dac
 Min -209.105 / -187.095    Max 192.795 / 215.405    Offset < 5    Noise 0 / 2.463

Stim to 10pF
 Gain -0.003 / 0.003

R Series
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 2.463
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 2.463
 Gain -0.10495 / -0.09305    Offset < 2      Noise 0 / 0.913
 Gain -0.5302 / -0.4778    Offset < 2      Noise 0 / 0.913

Rs comp tau
 Tau 9.4333 / 10.657    Amp 0.71 / 0.81    Base -0.53929 / -0.47071
 Tau 100 # 20%    Amp 0.48471 / 0.55529    Base -0.5665 / -0.4935

CFastAmp1_10pF
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain 0.13475 / 0.15525    Offset < 2      Noise 0 / 0.792
 Gain 0.1053 / 0.1227    Offset < 2      Noise 0 / 0.51
 Gain 0.21265 / 0.24135    Offset < 2      Noise 0 / 0.51
 Gain 0.4283 / 0.4797    Offset 1.272 / 3.728      Noise 0 / 0.913

CFastAmp2_10pF
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain 0.13475 / 0.15525    Offset < 2      Noise 0 / 0.742
 Gain 0.1053 / 0.1227    Offset < 2      Noise 0 / 0.51
 Gain 0.21265 / 0.24135    Offset < 2      Noise 0 / 0.51
 Gain 0.4283 / 0.4797    Offset 1.272 / 3.728      Noise 0 / 2.463
 Gain 0.86055 / 0.95745    Offset 3.4425 / 5.9375      Noise 0 / 0.573

CFastAmp1_100pF
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain 0.08915 / 0.10485    Offset < 2      Noise 0 / 0.913
 Gain 0.0692 / 0.0828    Offset < 2      Noise 0 / 0.51
 Gain 0.14045 / 0.16155    Offset < 2      Noise 0 / 0.924
 Gain 0.28485 / 0.32115    Offset 0.472 / 2.648      Noise 0 / 0.51

CFastAmp2_100pF
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain 0.08915 / 0.10485    Offset < 2      Noise 0 / 0.913
 Gain 0.0692 / 0.0828    Offset < 2      Noise 0 / 0.51
 Gain 0.14045 / 0.16155    Offset < 2      Noise 0 / 0.924
 Gain 0.28485 / 0.32115    Offset 0.472 / 2.648      Noise 0 / 0.51
 Gain 0.5727 / 0.6393    Offset 1.954 / 4.286      Noise 0 / 0.51

CFastTaus
 Tau -1E6 / 1E7    Amp -1E6 / 1E7    Base -1E6 / 1E7
 Tau 10.293 / 13.017    Amp 0.38267 / 0.44733    Base -1.0205 / 1.0005
 Tau 0.267 / 0.793    Amp 0.387 / 0.453    Base -1.0205 / 1.0005
 Tau 0.744 / 1.376    Amp 0.387 / 0.453    Base -1.0205 / 1.0005
 Tau 1.68 / 2.52    Amp 0.387 / 0.453    Base -1.031 / 0.991
 Tau 3.714 / 5.006    Amp 0.3775 / 0.4425    Base -1.031 / 0.991

CSlow
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.003 / 0.003    Offset -3.7465 / -1.3035      Noise 0 / 0.74
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.807

GSeries
 Tau 47.67 / 58.73    Amp 0.5 / 1.5    Base -1.5665 / 0.5065
 Tau -1E6 / 1E7    Amp -1E6 / 1E7    Base -1E6 / 1E7
 Tau 439.059 / 537.341    Amp 0.463 / 0.537    Base -1.535 / 0.535
 Tau -1E6 / 1E7    Amp -1E6 / 1E7    Base -1E6 / 1E7

Rs factor
 Tau -1E6 / 1E7    Amp -1E6 / 1E7    Base -1E6 / 1E7

CSlow to 1 pF
 Gain -0.528 / -0.472    Offset -3.6965 / -1.3635      Noise 0 / 0.64
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51

CSlow to 10 pF
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.003 / 0.003    Offset < 2      Noise 0 / 0.51
 Gain -0.528 / -0.472    Offset -3.7465 / -1.3035      Noise 0 / 0.69

Dac-0 to Test Input
 Gain 1 # 5%    Offset < 2      Noise 0 / 0.51

Dac-1 to Stim Input
 Gain 1 # 5%    Offset < 2      Noise 0 / 0.51

VMon to ADC-0
 Gain 0.9413 / 1.0467    Offset < 10      Noise 0 / 0.51

IMon1 to Adc-1
 Gain 0.9584 / 1.0656    Offset < 15      Noise 0 / 2.438

IMon2 to Adc-2
 Gain 0.9584 / 1.0656    Offset < 15      Noise 0 / 1.308

VMon to VMonAdc
 Gain 0.9413 / 1.0467    Offset < 10      Noise 0 / 0.51
 Gain 9.44 / 10.44    Offset < 100      Noise 0 / 0.51

IMon2 to IMonAdc
 Gain 0.9584 / 1.0656    Offset < 15      Noise 0 / 1.221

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
 Gain 0.47675 / 0.53325    Offset < 3      Noise 0 / 1.18

CMR
 Gain -0.42815 / 0.51015    Offset 20 / 90      Noise 3.303 / 16.147

Offsets - low :  < 5
        - med :  < 5
        - high:  -13.0939 / 1.63595

ProbeOut -   0V:  < 10
         -   5V:  -4.502 / 1.5
         - diff:  -1.302 / 1.272

Test1pF
 Gain 3.33795 / 3.77705    Offset < 2      Noise 0 / 0.625
 Gain 603.462 / 667.351    Offset < 2      Noise 0 / 0.614
 Gain 69.4384 / 77.1146    Offset -1.5125 / 14.3525      Noise 1.562 / 19.048

Test10pF
 Gain 3.5814 / 3.9996    Offset < 2      Noise 0 / 0.625
 Gain 614.116 / 678.812    Offset < 2      Noise 0 / 0.614
 Gain 6.9466 / 7.7074    Offset -3.476 / 15.746      Noise 0.295 / 20.085

Noise   - low :  -1 / 1
                 -0.002 / 0.002
                 -0.002 / 0.002
                 -0.002 / 0.002
        - med :  -1 / 1
                 -0.002 / 0.002
                 -0.002 / 0.002
                 -0.002 / 0.002
        - high:  -1 / 1
                 -0.002 / 0.002
                 -0.002 / 0.002
                 -0.002 / 0.002

NoiseTest
 Noise20   < 30
 Noise100  < 60

Modifications:

FastCC
CC FeedThru
 Gain -0.0011 / 0.0051    Offset < 2      Noise 0 / 0.51
CCStepResponse  0.006 / 0.01
                0.914 / 1.01
CCVmon  Gain 0.94 / 1.03
CCStim  Gain -1.15 / -1.05
        Gain 0.57 / 0.63
        Gain 0.085 / 0.11

TrueCC
HF  Gain 0.66926 / 0.74474
CC FeedThru
 Gain 0.002 # 0.002    Offset < 2      Noise 0 / 0.51
CCStepResponse  -0.00198109 / 0.00202093
                -1.03 / -0.93
CCGains
 Gain 0.099 # 5%    Offset < 25      Noise 0.41 / 3.51
 Gain 0.98 # 5%    Offset < 25      Noise 0.251 / 3.699
 Gain 0.102 # 5%    Offset < 25      Noise 0 / 2.251
 Gain 0.997 # 5%    Offset < 25      Noise 0 / 2.431
CCTrackMax 5
CCTracking  0.044 / 0.05
            5.9 / 6.5
            2.73 / 3.02
            0.84 / 0.93
            0.283 / 0.313
            0.085 / 0.094
TestDac-S&H
 Gain 0 # 0.01    Offset 4988 / 5018    Noise 0 / 0.5001
 Gain 0.9479 / 1.0521    Offset < 2      Noise 0 / 0.5001
 Min -10500 / -9500    Max 9500 / 10500    Offset < 5    Noise 0 / 0.5001
 Min -10500 / -9500    Max 9500 / 10500    Offset < 5    Noise 0 / 0.5001
ExtCCStim
 Gain 0.09116 / 0.10634    Offset < 30      Noise 0.24039 / 3.74141

V-ref_x2
 Gain 0.497 # 5%    Offset < 2      Noise 0 / 2.463

VmonFilter
 Gain 0.995 # 5%    Offset 3 / 8      Noise 0 / 2

TLV3-F1_100kHz_Risetime
 Amp 0.93275 / 1.03725    y1  0.951 / 1.051    y2  0.911 / 1.011    y3  0.29215 / 0.32585

TLV4plus-F1_100kHz_Risetime
 Amp 0.93275 / 1.03725    y1  0.951 / 1.051    y2  0.943 / 1.043    y3  0.49637 / 0.55363

TLV4-F1_100kHz_Risetime
 Amp 0.93275 / 1.03725    y1  0.9465 / 1.0465    y2  0.53979 / 0.60021    y3  0.0615 / 0.0815

TLV4USB-F1_100kHz_Risetime
 Amp 0.93275 / 1.03725    y1  0.94795 / 1.05405    y2  0.94795 / 1.05405    y3  0.81245 / 0.88455

TLV3-Filter1 Response
 Gain -1.03725 / -0.93275    Offset 4.1995 / 9.8105      Noise 1.123 / 5.157
 Fo 54540 / 60300    Q  0.463 / 0.537
 Gain -1.03725 / -0.93275    Offset 4.175 / 9.745      Noise 0 / 3.563
 Fo 25333 / 28237    Q  0.824 / 0.936
 Gain -1.03725 / -0.93275    Offset 5.113 / 8.887      Noise 0.144 / 1.886
 Fo 9613.6 / 10646    Q  0.805 / 0.915
 Gain -1.03725 / -0.93275    Offset 4.9025 / 9.0775      Noise 0.143 / 3.337
 Fo 25704 / 28646    Q  0.824 / 0.936
TLV3-HF  Gain 0.66074 / 0.73526
TLV3-Output Amp Filter
 Gain 1.08 / 1.211    Offset 3.049 / 11.151      Noise 0.572 / 5.748
 Gain 0.90284 / 1.0132    Offset 4.171 / 9.929      Noise 0.33 / 3.2
 Gain 0.95638 / 1.05458    Offset 5.129 / 8.911      Noise 0 / 2.277
 Gain 0.90237 / 1.0126    Offset 4.73 / 9.39      Noise 0.196 / 3.274
TLV3-Stim Filter
 Fo 40070.5 / 44309.5    Q  0.5 / 0.9
 Fo 9219.7 / 10192.3    Q  0.425 / 0.495

TLV4plus-Filter1 Response
 Gain -1.03725 / -0.93275    Offset 4.1995 / 9.8105      Noise 1.123 / 5.157
 Fo 48974 / 54146    Q  0.463 / 0.537
 Gain -1.03725 / -0.93275    Offset 4.175 / 9.745      Noise 0 / 3.563
 Fo 25333 / 28237    Q  0.824 / 0.936
 Gain -1.03725 / -0.93275    Offset 5.113 / 8.887      Noise 0.144 / 1.886
 Fo 9613.6 / 10646    Q  0.805 / 0.915
 Gain -1.03725 / -0.93275    Offset 4.9025 / 9.0775      Noise 0.143 / 3.337
 Fo 25704 / 28646    Q  0.824 / 0.936
TLV4plus-HF  Gain 0.76392 / 0.85008
TLV4plus-Output Amp Filter
 Gain 0.8042 / 0.9018    Offset 3.049 / 11.151      Noise 0.572 / 5.748
 Gain 0.62577 / 0.70223    Offset 4.171 / 9.929      Noise 0.33 / 3.2
 Gain 0.92891 / 1.02711    Offset 5.129 / 8.911      Noise 0 / 2.277
 Gain 0.62577 / 0.70223    Offset 4.73 / 9.39      Noise 0.196 / 3.274
TLV4plus-Stim Filter
 Fo 42410.5 / 46649.5    Q  0.5 / 0.9
 Fo 9219.7 / 10192.3    Q  0.425 / 0.495

TLV4-Filter1 Response
 Gain -1.03725 / -0.93275    Offset 4.1995 / 9.8105      Noise 1.123 / 5.157
 Fo 48233 / 53327    Q  0.463 / 0.537
 Gain -1.03725 / -0.93275    Offset 4.175 / 9.745      Noise 0 / 3.563
 Fo 25333 / 28237    Q  0.824 / 0.936
 Gain -1.03725 / -0.93275    Offset 5.113 / 8.887      Noise 0.144 / 1.886
 Fo 9613.6 / 10646    Q  0.805 / 0.915
 Gain -1.03725 / -0.93275    Offset 4.9025 / 9.0775      Noise 0.143 / 3.337
 Fo 25704 / 28646    Q  0.824 / 0.936
TLV4-HF  Gain 0.77433 / 0.86167
TLV4-Output Amp Filter
 Gain 0.72925 / 0.81775    Offset 3.049 / 11.151      Noise 0.572 / 5.748
 Gain 0.60362 / 0.67738    Offset 4.171 / 9.929      Noise 0.33 / 3.2
 Gain 0.8819 / 0.9801    Offset 5.129 / 8.911      Noise 0 / 2.277
 Gain 0.60362 / 0.67738    Offset 4.73 / 9.39      Noise 0.196 / 3.274
TLV4-Stim Filter
 Fo 42410.5 / 46649.5    Q  0.5 / 0.9
 Fo 9219.7 / 10192.3    Q  0.425 / 0.495

TLV4USB-Filter1 Response
 Gain -1.03725 / -0.93275    Offset 4.1995 / 9.8105      Noise 1.123 / 5.157
 Fo 54170 / 59890    Q  0.463 / 0.537
 Gain -1.03725 / -0.93275    Offset 4.175 / 9.745      Noise 0 / 3.563
 Fo 25333 / 28237    Q  0.824 / 0.936
 Gain -1.03725 / -0.93275    Offset 5.113 / 8.887      Noise 0.144 / 1.886
 Fo 9613.6 / 10646    Q  0.805 / 0.915
 Gain -1.03725 / -0.93275    Offset 4.9025 / 9.0775      Noise 0.143 / 3.337
 Fo 25704 / 28646    Q  0.824 / 0.936
TLV4USB-HF  Gain 0.66926 / 0.74474
TLV4USB-Output Amp Filter
 Gain 1.11485 / 1.25015    Offset 3.049 / 11.151      Noise 0.572 / 5.748
 Gain 1.05975 / 1.18925    Offset 4.171 / 9.929      Noise 0.33 / 3.2
 Gain 0.8729 / 0.9711    Offset 5.129 / 8.911      Noise 0 / 2.277
 Gain 1.05975 / 1.18925    Offset 4.73 / 9.39      Noise 0.196 / 3.274
TLV4USB-Stim Filter
 Fo 40070.5 / 44309.5    Q  0.5 / 0.9
 Fo 9219.7 / 10192.3    Q  0.425 / 0.495

RefGainTrimDac   2220 / 3000
                 2120 / 2870
RefGainTrimSpan  -1.4 / -1.03
                 1.88 / 2.54

ZRV24-Calib
 DA-AD_Delay   -1.1E-6
 InFilterTau   0
 OutFilterTau  4.5E-7
 SampleCorr    -1

ZRV28-Calib
 DA-AD_Delay   -1.5E-6
 InFilterTau   1.1E-6
 OutFilterTau  4.5E-7
 SampleCorr    -1

QRN2400-Calib
 DA-AD_Delay   3.2E-6
 InFilterTau   1.1E-6
 OutFilterTau  4.5E-7
 SampleCorr    -1

QRN55-Calib
 DA-AD_Delay   -4.65E-6
 InFilterTau   1.5E-7
 OutFilterTau  4.0E-7
 SampleCorr    -1

END of SELFTEST
