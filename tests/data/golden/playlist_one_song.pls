[playlist]
File1=A - One [Airwavebottler].mp3
Title1=A - One
Length1=221
NumberOfEntries=1
Version=2
