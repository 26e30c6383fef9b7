[Description]
GAS=CO
Range=0-200
Unit=mg/m3
Note=Датчик CO, партия 7
typeFeature=1
Length=3
LengthRow=2
[Data0]
Row1=-38
Row2=20
Row3=50
[Data1]
Row1=0,800000011920929
Row2=1
Row3=1.25
