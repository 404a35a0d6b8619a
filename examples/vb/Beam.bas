Attribute VB_Name = "Beam"
' Beam.bas: the country of a call sign and the short path to it from the
' station's locator, through the station's VB6/VBA module
' (bindings/vb/zarv_station.bas). Add both modules to a VB6 project (Sub Main
' as its start) or an Office document; zarv_station.dll and zarv_dll.dll go
' beside the program (or on PATH), with countries.idx and countries.dat.
Option Explicit

Public Sub Main()
#If VBA7 Then
    Dim cty As LongPtr
#Else
    Dim cty As Long
#End If
    Dim c As zarv_country
    Dim p As zarv_paths
    Dim lat As Double, lon As Double

    cty = zarv_countries_open(vbNullString, ZARV_LIVE) ' countries.idx beside the DLL
    If cty = 0 Then
        MsgBox ZarvStationError()
        Exit Sub
    End If
    If zarv_countries_resolve(cty, "dl1abc/p", c) = ZARV_FOUND Then
        If zarv_locator_centre("JO62QM", lat, lon) = ZARV_OK Then
            If zarv_beam(lat, lon, c.latitude, c.longitude, p) = ZARV_OK Then
                MsgBox ZarvStationText(c.entity) & ": " & ZarvBearingOf(p.short_bearing) & _
                       " degrees, " & Format$(p.short_km, "0") & " km"
            End If
        End If
    End If
    zarv_countries_close cty
End Sub
