[playlist]
File1=Tom _ Jerry - _Live_ [Airwavebottler].aac
Title1=Tom & Jerry - <Live>
Length1=180
File2=Sigur Rós - Hoppípolla [Airwavebottler].aac
Title2=Sigur Rós - Hoppípolla
Length2=245
File3=A=B_ C - _D_ [Airwavebottler].aac
Title3=A=B, C - "D"
Length3=150
NumberOfEntries=3
Version=2
