"""Texts that all share one fixed-key hash, for the tests that loading them stays linear.

The fixed-key hash of a 17 to 32 byte text first reduces it to two words:
    a = fold(LANE_SEED_0 ^ word(0), LANE_MUL_0) ^ rotl(LANE_SEED_2 ^ word(n - 16), 17)
    b = fold(LANE_SEED_1 ^ word(8), LANE_MUL_1) ^ rotl(LANE_SEED_3 ^ word(n - 8), 43)
so in a 32-byte text, words 0 and 2 decide a, and words 1 and 3 decide b. Each entry of
`A_PAIRS` holds words 0 and 2 (16 characters) and every entry gives the same a; the entries of
`B_PAIRS` hold words 1 and 3 and give the same b. Any A entry with any B entry is an absolute IRI
of 32 characters (all of them IRI characters, starting with the scheme "x:"), and all such IRIs
share one fixed IRI key, one text hash and one literal key. `generate` found them by trying
words 0 and 1 until the solved words 2 and 3 were IRI characters too (some fifteen seconds).
"""

import itertools

M64 = (1 << 64) - 1
LANE_SEED = [0x2B877F4155138F81, 0x4CE73C2771243B1D, 0x1C33DE5A2ED8664D, 0x316A5F938AF85B61]
LANE_MUL = [0x15C3BFA0AA89C7C1, 0x450CD0E99C21173F, 0x0A153E7AB97D1C6F, 0x5893D1C0F87081D7]
ALLOWED = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@"

A_PAIRS = """
    x:zaaaaaaaaaaaaa x:zAAAJEh&ZCFYZR x:zAAC-3HLs,qA7$ x:zAALLzA0l:usV& x:zAAMtuGEBDV)W8
    x:zAAM6nyQkkFCSr x:zAAOTO8aWvnngL x:zAAPl!jEbqxUjr x:zAASSz5CI!,Ris x:zAAS$l@I7IU-Wp
    x:zAAT@!_ZSwUva3 x:zAAX(kP+pUtc(K x:zAAYxSvuq!Sk7b x:zAAY~GQHHykUk8 x:zAAZYQfPhneOD.
    x:zAAbRci2ibGD,' x:zAAczun0mg&,0U x:zAAeG55bI4+3'z x:zAAewQnXrOd_v9 x:zAAhsBfDd2vwdJ
    x:zAAk'HkLgva_vq x:zAAlVzi=sj2(K+ x:zAAoXmDYWm..An x:zAAslBq+SO&~RG x:zAAsp,Qnd@v7M'
    x:zAAtFHdW;CRKT, x:zAAt2e!8(I=uhv x:zAAvEBtU.j8(J~ x:zAAxI$B)_13d9T x:zAAx=sH=,BWXVP
    x:zAAzUa+nF0p$+9 x:zAA0~vn@)45q5L x:zAA2ne*JxQAAfN x:zAA3K7Eg@.WU=P x:zAA4rS(R1cyyU:
    x:zAA5yFqEyupQ!c x:zAA66zTFcoN4+d x:zAA6,e66XtR=bV x:zAA7O+q7rLwchq x:zAA-uA,eZ!8he(
    x:zAA_5UI0fe7LVH x:zAA_);$4+_bCTY x:zAA$8:dH57;fvK x:zAA'8Xim:.~L2y x:zAA'(hk~M&M0*:
    x:zAA+A=&uufv!wv x:zAA=eO.fWS@Xo! x:zAA=)V,@i8D:2Y x:zAA@nJ=nd+(c&6 x:zABBryh4avrfI;
    x:zABFqqgi:R~:Xf x:zABKbhEkDvmQ!J x:zABMC0XF8GfT~( x:zABQsXxuZ0RleB x:zABS-;JLHpY.1W
    x:zABTaXth_IO'!g x:zABTpx!ZA4X68t x:zABW3N~)CntO:Z x:zABXvSW0'*8958 x:zABYRVTOG=WhNm
    x:zABaeD@Q+lwV)z x:zABa+zP1K(i2mk x:zABbg.1J,0TPsy x:zABcPl~@dh.*rl x:zABcrFLi56x5TT
    x:zABe9D5VXf(w$; x:zABkjS5wMITUMm x:zABoT;ihD)c$jv x:zABoyC;'$0XRMw x:zABsLFa3xtMD6Q
    x:zABt(Pf;zn(PN2 x:zABvRcV7QOF&t@ x:zABvqBoB)@or5o x:zAB0fPJqxeMfe0 x:zAB4vXfBL@mNC,
    x:zAB5_t@FZYB~fV x:zAB7O4nh2FySqx x:zAB8HaS-HaO=EO x:zAB)&$Z,@KDXbA x:zAB:V:tD!Q&@k2
    x:zACDbSiWJr:_WP x:zACE4oKMiS-8@* x:zACMU,q*;Vc,!@ x:zACO)Wb,JDS4ln x:zACPDTU1&1w:ik
    x:zACQIR)k3BjG6W x:zACQp(9Z0cxF1N x:zACUi1P41VbZi~ x:zACXCAhKw:NVVG x:zACY4=8VzFcA$r
    x:zACb+o~6Bl!35; x:zACfMD;Ae9JC9J x:zAChdd+tf$3-MQ x:zAClVuAGV*98~j x:zACmLShOyXwh,Y
    x:zACqCOMxFDPP+Q x:zACrL_4:'O.Wvd x:zACu@2DinRnfb! x:zACvRq3(3AOZ)H x:zACv:=A~SDXZ,=
    x:zACw)yhU=(9Z:C x:zACy$X7,.5B1z* x:zAC08o+HfzsMy0 x:zAC4MqsN)WUR3D x:zAC5SY1*n-v;hN
    x:zAC6'MA6@YI.j! x:zAC6=D)$qMg0h6 x:zAC7QYV.8FOyKX x:zAC79dfQv=Ym.. x:zAC8*80$vv!jYO
    x:zAC.JduGPtd77p x:zAC_HjUdg$!Dtv x:zAC'ZuX$Y'Ex0@ x:zAC(a1eBndhYCc x:zAC*lf4ftin8W&
    x:zAC+fa1wy'tm!2 x:zAC,Q;L:fccB5, x:zAC@gEFRNEZriv x:zADCeMCjpDWnE8 x:zADEi3H*!WE)kY
    x:zADFlJH3Cnf8Bn x:zADGiap9@0-tBm x:zADGw3i.O8NgJS x:zADHCwa-e7;Z!g x:zADO$EjBV)U$q_
    x:zADPzyqN;,jik0 x:zADT@H)f'bz),E x:zADYV5v4np98K7 x:zADa6A9dO&,8+O x:zADfQTum8,I8'g
    x:zADgWy:-jYX(&K x:zADhYQR4RQCu,( x:zADlTPpYR9lwEr x:zADoLF$VG)t:(R x:zADo5)(A*2V'3s
    x:zADp9oH3kSEpTe x:zADq5OMDBmEJ@2 x:zADq.NSVSm5h8w x:zADs8ggv+L'H8p x:zADs.2C3+_(=kc
    x:zADs(7aC4DD401 x:zADupINiXZ+!5b x:zADupjL4~xR7UA x:zADvJoBmd54-bB x:zADwFXFMzOYw$h
    x:zADyAPBc,MUeqY x:zADyibd+@;'!7g x:zAD0h95Q)-vpWh x:zAD4ip:PlI@~4f x:zAD7R'ro-d;&(o
    x:zAD9AGw,I$0vhU x:zAD9t!rEN6NOH3 x:zAD93a~D,hTXLp x:zAD-paBnLH'zWE x:zAD_jQ!:pVv35z
    x:zAD~=J6s$b6HkI x:zAD$M7o0BdEADJ x:zAD(3$0XpBlqqe x:zAD;fY,gEt(0YP x:zAEF-MoLjlXig0
    x:zAEGcaovMI58=8 x:zAEIOOOXBN)V23 x:zAEJ.uqz~psv.r x:zAEKKldz5b**K* x:zAELj'8v79&GRg
    x:zAEMQ,zAb:ofUU x:zAEO=MVp&ZR;61 x:zAEPS1Np:Y5x5V x:zAET(WWPWtdb+a x:zAEU=&291lBVyl
    x:zAEV~M8YlykuQK x:zAEWKXR2Nj:Av= x:zAEagVoaAUkcjd x:zAEaq32k='hhnZ x:zAEbCpsyHEBgD*
    x:zAEbv9=NnDpner x:zAEcP$5Xs$Cce: x:zAEd+:Aa7vHXEQ x:zAEhbH5hg6$.Em x:zAEpk9r7hVK6gc
    x:zAErM:2AWknH2: x:zAEr@(WE0fhUif x:zAEuKI.Lk:)MV0 x:zAEx8jxnT@g:wY x:zAEx-P7G&xGfm&
    x:zAEzr6-4Ny_,E5 x:zAE1zJ(J+&0WDT x:zAE75=el+BPnWX x:zAE8*;tCTcHsRp x:zAE!*7SplwL(*b
    x:zAE&;2e=vWXHYA x:zAE(-c+rVDF2-G x:zAE('SA,:15g:- x:zAE+m4uMQq7gko x:zAE+x7LVy.Jwf_
    x:zAE;B61Ub@_fZM x:zAE;3W@&l+8PWd x:zAE=sDAZQ(oYSU x:zAFAPC9NR)(Qfx x:zAFAojQn9y)FBS
    x:zAFA!uDtXAC6Le x:zAFE_5dnVkDAwR x:zAFFZPP2cNO8Cs x:zAFGQN.*o;Pvvb x:zAFG4UFkiIW2Ht
    x:zAFHf;rZILunil x:zAFJ;8V6-~ZVu7 x:zAFMG)N2W1;nkX x:zAFM!(;)&hT*L$ x:zAFNMXqlJ0)-Yu
    x:zAFNYT;,m@$yii x:zAFS:hA7$1N$u$ x:zAFT9&u;Ew7jW! x:zAFUtL1u-mw;b0 x:zAFU9!UN;2rCVB
    x:zAFWC0a9-258kt x:zAFW3s-FdVVyeZ x:zAFXS3KC!EiP49 x:zAFXeCQ;l+U+3j x:zAFarz@7R3rBW;
    x:zAFbZ7q6$+Cd_) x:zAFeNsK@scidf$ x:zAFf(&G:EZK8OL x:zAFgvI)8F$f9fG
""".split()

B_PAIRS = """
    aaaaaaaaaaaaaaaa AAAAABv!a~m!Qv~U AAAAAE''w0a,jeU) AAAAAIwJx1zB-8fd AAAAAJCy(f*QSC~P
    AAAAAJ(Eeh)cBTX( AAAAAP0k8UV(vFK& AAAAAVpXSQL1L:@N AAAAAbIkT@g-_c0C AAAAAdZ=KNoM'ea,
    AAAAAi&Yri;X!@dF AAAAAk~bQjAr44sd AAAAAmT1'(D~ItSa AAAAAnP1:gt2rGi0 AAAAAo4MEUuq3o1G
    AAAAApGKoqWg:@A6 AAAAApk,i7)W$!lB AAAAAp)1!cjLdBz! AAAAAqai7)iFX4:d AAAAAs=s$fc4'1vk
    AAAAAtzGAhi(=RaW AAAAAuYBu(5MKZJK AAAAAvj:mk!txKK1 AAAAAx3VoqcIVp=4 AAAAAz$;z_r8gwR'
    AAAAAz)='~ddEKBL AAAAA237.9k5~O;g AAAAA3:IA1HwEmLU AAAAA5YM$vz6FaTG AAAAA5bHO_H3ZGm2
    AAAAA5g27r:!SJEd AAAAA6Ow-quw&=kW AAAAA9xeP~KLzD4' AAAAA906-RO_N48D AAAAA-R2(ka('oH.
    AAAAA!7dO!aHQnCC AAAAA&g4R6eKkEQR AAAAA(P3CH'nhSrU AAAAA)~5'@)DeXW9 AAAAA**fiD_907BN
    AAAAA+,@0FL-jAAt AAAAA=OYEOGiB,W! AAAABA8!KzF3J,+m AAAABCc2-Czs=o@J AAAABPe1kgvu'M0+
    AAAABQ9Fq)Twjy** AAAABRDt*bjlfVvG AAAABRoe-w7a;qMR AAAABRwq6CyL(aTK AAAABTA2!)6Ouguz
    AAAABT&b(rzFYjTX AAAABZNZn!LV'Q'r AAAABapr-fo0$=38 AAAABa+Ah,UMDlB3 AAAABeEjgL2ZE9_T
    AAAABfa@rgUnRjhO AAAABgCKuZyo$gIa AAAABiPnu4M'9h6- AAAABi;msFa-'eml AAAABjk2L+LT*Rq7
    AAAABkKsuK;u5!;@ AAAABl2PD!ppVT~U AAAABo$s;1-fahIf AAAABrzMEsPs)ZlI AAAABt1J8rdHGwKw
    AAAABvUF8K'6SnGw AAAABwqc~doa'5@5 AAAAB0U8h,Y07lKN AAAAB1&HB1GLH&hB AAAAB2fuww2!!.B(
    AAAAB20RRBuv~N1W AAAAB3Gsp;N&RvHA AAAAB4:$Ic7q6yu5 AAAAB6isl&UjcfNy AAAAB9IwwLnq10'y
    AAAAB~n:V&A:&P)Q AAAAB!q8a:,8Ebkp AAAAB$H)8bkb=1DK AAAAB)&iTUyhzS8' AAAAB+4FWzpkd~32
    AAAAB=1aST7@OZ*I AAAAB:ptRq;M!PV, AAAAB@FAbvhxf*3t AAAACCw.5pn6Yua: AAAACFg6Jpo(0tV4
    AAAACLBp7p3J~=J: AAAACOBsREwMbRvr AAAACWE+UO99EN9o AAAACZD39BuqHaj& AAAACdM&Na8@CZW0
    AAAACi8o!Cdr.FMs AAAACi(Bm+QS!u41 AAAACoUbbzPQUf&U AAAACyy!tu~$xnwy AAAACy57kQ2d+.h8
    AAAACz(QCI8J)vvk AAAAC6,2BxepRgN2 AAAAC6;OPA~qCWrc AAAAC9RoZVa;ZZvI AAAAC9wVL:RHEB;w
    AAAAC_EWh030ajqU AAAAC_ZfiCv;Lszz AAAAC~$DKIpmsySM AAAAC&LlVT'Sptir AAAAC'Q8xEO8!33.
    AAAAC)blYOb48,Q: AAAAC,CFGb+3H5R2 AAAAC::7X19d0z6. AAAADAg,hz$:Be)q AAAADA02kaX9@oen
    AAAADC-y~VqFqgAT AAAADFYX3FU3jjnX AAAADGXi'E@,CIZb AAAADL*KxQp8Wy*j AAAADM7174&o7&LC
    AAAADOCees0,;~3z AAAADO3u-a.1$,zk AAAADShSow4*cQbS AAAADU15E:Wpp6)_ AAAADVdDjS8DFScZ
    AAAADVztyo3KH3B+ AAAADV7lKODxh4Kd AAAADWoSbP1_Dd'A AAAADW5D,'vNK4Rc AAAADW9*j=*AxM@I
    AAAADX$z-eumvAn~ AAAADe1La1t((309 AAAADfx!=64EyN$J AAAADgORVZFh_52R AAAADhhe53U8voIO
    AAAADh3@XZhQcd6f AAAADiEeajr:f(_p AAAADjy2sUADWhtB AAAADkk3M&IpY(c$ AAAADn3O9sY0Chx*
    AAAADogHVZ!;=Q+f AAAADo8z2qbe(KNt AAAADqCYwpkLSGxd AAAADr-&oM8$5Z,; AAAADuBGyBn5&5hb
    AAAADup4gdXHX_o* AAAADvzwYHCSnZ&a AAAADw*E73;lgVK= AAAADw@7$0*zY=*a AAAADzFg!FCGGf7'
    AAAADzfqhpQWaoMD AAAAD3E=oRfETqQ, AAAAD96,pxAS!e.K AAAAD-GwpZ@GHUK8 AAAAD.Ie,.l@,!Ig
    AAAAD.U(MmjlnM.l AAAAD_T)dQTpeYuE AAAAD~E;aR_j~fpg AAAAD!ZeSK+UrJpX AAAAD)_g*y+zQF-a
    AAAAD+BVy4&10(Bz AAAAD,DI;=IC&uOv AAAAD,H'nNCm6nks AAAAD,xx,KA+Zus9 AAAAD=.ECxyg&Yjz
    AAAAD@Yzl'8-3~B' AAAAEAFhhi*GTtt3 AAAAEHK9gAsPUS&t AAAAEJ3vz,mQfLAg AAAAEKqRVe23Wil=
    AAAAEPBs5Bs*c,J& AAAAEQ@kF,c0B,Q- AAAAERifm;PE$sM~ AAAAEVAb88;fTQ,J AAAAEVK1f)aDP:L1
    AAAAEW);bm)Slt:7 AAAAEX,3hTnu&Fjg AAAAEZ*aJFb6txu( AAAAEZ+ndiD2U,(i AAAAEdth1'4+JU=i
    AAAAEd'IDS$+XNO* AAAAEe+0Rv0JLe9K AAAAEgAT**oaE$&* AAAAEj8Pdu_wzxAQ AAAAEkggp0p=91zY
    AAAAEnbbyM&95g(6 AAAAEoVDNRODNlg' AAAAErFlrTTF)oTQ AAAAErbu(@8Kl9U1 AAAAEsrFqjYxA!N:
    AAAAEx:mhL'nZi@5 AAAAE0hitgJbWWzm AAAAE3Ce(*Ao9UdA AAAAE4n*x1VhxX30 AAAAE5Hh2K!Y*08N
    AAAAE.0t3bjhP15V AAAAE!qZ-jlo0S&W AAAAE!)kNVe(=b_9 AAAAE&'a*db5-4:u AAAAE'sySX'ZQe4:
    AAAAE'0YBZybFQe2 AAAAE)uVF4sNK+&2 AAAAE,l2C+mB,x== AAAAE,-(iydKnd'_ AAAAE;pf8_@P4L'!
    AAAAFBe!,Q~qHT)B AAAAFHF)9V!W@LY( AAAAFJRzM&r8~GHr AAAAFJZ!H*HY~JQY AAAAFJ-3'NzsfQpF
    AAAAFKQdWzzwWa-- AAAAFL;ja38Ff)jy AAAAFN$9hEH;aiQQ AAAAFQqioh8gt'05 AAAAFZdGdex$kBcw
    AAAAFgV*+:~4brBd AAAAFhKh'MO7Ee_d AAAAFhuR1CBj115b AAAAFh$WoeJLA5mB AAAAFmuHSXZTl;iC
    AAAAFm=Og73Kg6V: AAAAFnpv)sGij1$0 AAAAFpVspDNNMUUH AAAAFpzT;sS*et*R AAAAFqdMh4vOfrwt
    AAAAFtyV0e16*Xd' AAAAFvNy5s3iMtm+ AAAAFvP+l1Cd--C; AAAAFv0&s0vq(j(9
""".split()


def fold(x, k):
    p = x * k
    return (p & M64) ^ (p >> 64)


def rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & M64


def word(text, at):
    return int.from_bytes(text[at : at + 8].encode(), "little")


def reduced_words(text):
    """The two words the fixed-key hash reduces a 17 to 32 byte text to."""
    n = len(text)
    a = fold(LANE_SEED[0] ^ word(text, 0), LANE_MUL[0]) ^ rotl(LANE_SEED[2] ^ word(text, n - 16), 17)
    b = fold(LANE_SEED[1] ^ word(text, 8), LANE_MUL[1]) ^ rotl(LANE_SEED[3] ^ word(text, n - 8), 43)
    return a, b


def colliding_iris(count):
    """`count` distinct 32-character IRIs sharing one fixed hash (at most 224 * 224)."""
    iris = (x[:8] + y[:8] + x[8:] + y[8:] for x, y in itertools.product(A_PAIRS, B_PAIRS))
    return list(itertools.islice(iris, count))


def ordinary_iris(count):
    """`count` distinct ordinary IRIs of the same length."""
    return ["x:z%029d" % i for i in range(count)]


def generate(count=224):
    """Finds the word pairs again: (A_PAIRS, B_PAIRS)."""

    def pairs(lane, rot, prefix):
        seed, mul, seed2 = LANE_SEED[lane], LANE_MUL[lane], LANE_SEED[lane + 2]
        first, second = prefix.ljust(8, b"a"), b"aaaaaaaa"
        target = fold(seed ^ int.from_bytes(first, "little"), mul) ^ rotl(
            seed2 ^ int.from_bytes(second, "little"), rot
        )
        found = [(first + second).decode()]
        for tail in itertools.product(ALLOWED, repeat=8 - len(prefix)):
            u = int.from_bytes(prefix + bytes(tail), "little")
            y = target ^ fold(seed ^ u, mul)
            v = ((((y >> rot) | (y << (64 - rot))) & M64) ^ seed2).to_bytes(8, "little")
            if all(c in ALLOWED for c in v):
                found.append(u.to_bytes(8, "little").decode() + v.decode())
                if len(found) == count:
                    return found

    return pairs(0, 17, b"x:z"), pairs(1, 43, b"")
