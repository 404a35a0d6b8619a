Attribute VB_Name = "zarv_dll"
' zarv_dll.bas: the fourteen exports of zarv_dll.dll for VB6 and VBA, and
' small helpers that size the output areas. Not run here (no VB on the
' build machines); the test command checks every declaration against
' zarv_dll_api.h: names, count, parameter types and order.
'
' VB6 and 32-bit Office: the 32-bit zarv_dll.dll (its exports are __stdcall,
' what Declare calls). 64-bit Office (VBA7): the 64-bit zarv_dll.dll; handles
' are LongPtr there. Long is the interface's 32-bit integer, Integer its
' 16-bit one; a ByVal String goes to the library as ANSI text, and an output
' must be a String of the room the library writes (see the helpers).
' Put zarv_dll.dll beside the program (or the workbook's folder on the
' search path), or give Lib its full path.
Option Explicit

#If VBA7 Then
Public Declare PtrSafe Function zarv_dllcf_angle Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr, _
    ByVal sinn2 As Double, ByVal sinn1 As Double, ByVal cosn1 As Double, ByVal ewinkel As Double) As Double
Public Declare PtrSafe Function zarv_dll_CPP_CONSTRUCTOR Lib "zarv_dll.dll" () As LongPtr
Public Declare PtrSafe Sub zarv_dll_CPP_DESTRUCTOR Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr)
Public Declare PtrSafe Function uo_anglecf_ewinkel Lib "zarv_dll.dll" ( _
    ByVal this_hdl As LongPtr, ByVal n1 As Double, ByVal n2 As Double, ByVal o1 As Double, _
    ByVal o2 As Double) As Double
Public Declare PtrSafe Function uo_anglecf_angle Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr, _
    ByVal n1 As Double, ByVal n2 As Double, ByVal ewinkel As Double) As Double
Public Declare PtrSafe Function uo_anglecf_r Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr, _
    ByVal o1 As Double, ByVal o2 As Double) As Double
Public Declare PtrSafe Function uo_angle_CPP_CONSTRUCTOR Lib "zarv_dll.dll" () As LongPtr
Public Declare PtrSafe Sub uo_angle_CPP_DESTRUCTOR Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr)
Public Declare PtrSafe Function uo_qrzcf_get_qrz_header_index Lib "zarv_dll.dll" ( _
    ByVal this_hdl As LongPtr, ByVal filename As String, ByVal dataname As String, _
    ByVal bytesperkey As String, ByVal numkeys As String, ByVal keylen As String, _
    ByVal version As String) As Long
Public Declare PtrSafe Function uo_qrzcf_get_qrz_index_block Lib "zarv_dll.dll" ( _
    ByVal this_hdl As LongPtr, ByVal filename As String, ByVal keylen As Long, _
    ByVal block As String, ByVal curpos As Long) As Long
Public Declare PtrSafe Function uo_qrzcf_get_qrz_strcmp Lib "zarv_dll.dll" ( _
    ByVal this_hdl As LongPtr, ByVal scall As String, ByVal scallheader As String) As Integer
Public Declare PtrSafe Sub uo_qrzcf_get_qrz_data Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr, _
    ByVal filename As String, ByVal dataoffset As Long, ByVal found As String)
Public Declare PtrSafe Function uo_qrz_CPP_CONSTRUCTOR Lib "zarv_dll.dll" () As LongPtr
Public Declare PtrSafe Sub uo_qrz_CPP_DESTRUCTOR Lib "zarv_dll.dll" (ByVal this_hdl As LongPtr)
#Else
Public Declare Function zarv_dllcf_angle Lib "zarv_dll.dll" (ByVal this_hdl As Long, _
    ByVal sinn2 As Double, ByVal sinn1 As Double, ByVal cosn1 As Double, ByVal ewinkel As Double) As Double
Public Declare Function zarv_dll_CPP_CONSTRUCTOR Lib "zarv_dll.dll" () As Long
Public Declare Sub zarv_dll_CPP_DESTRUCTOR Lib "zarv_dll.dll" (ByVal this_hdl As Long)
Public Declare Function uo_anglecf_ewinkel Lib "zarv_dll.dll" (ByVal this_hdl As Long, _
    ByVal n1 As Double, ByVal n2 As Double, ByVal o1 As Double, ByVal o2 As Double) As Double
Public Declare Function uo_anglecf_angle Lib "zarv_dll.dll" (ByVal this_hdl As Long, _
    ByVal n1 As Double, ByVal n2 As Double, ByVal ewinkel As Double) As Double
Public Declare Function uo_anglecf_r Lib "zarv_dll.dll" (ByVal this_hdl As Long, _
    ByVal o1 As Double, ByVal o2 As Double) As Double
Public Declare Function uo_angle_CPP_CONSTRUCTOR Lib "zarv_dll.dll" () As Long
Public Declare Sub uo_angle_CPP_DESTRUCTOR Lib "zarv_dll.dll" (ByVal this_hdl As Long)
Public Declare Function uo_qrzcf_get_qrz_header_index Lib "zarv_dll.dll" ( _
    ByVal this_hdl As Long, ByVal filename As String, ByVal dataname As String, _
    ByVal bytesperkey As String, ByVal numkeys As String, ByVal keylen As String, _
    ByVal version As String) As Long
Public Declare Function uo_qrzcf_get_qrz_index_block Lib "zarv_dll.dll" ( _
    ByVal this_hdl As Long, ByVal filename As String, ByVal keylen As Long, _
    ByVal block As String, ByVal curpos As Long) As Long
Public Declare Function uo_qrzcf_get_qrz_strcmp Lib "zarv_dll.dll" (ByVal this_hdl As Long, _
    ByVal scall As String, ByVal scallheader As String) As Integer
Public Declare Sub uo_qrzcf_get_qrz_data Lib "zarv_dll.dll" (ByVal this_hdl As Long, _
    ByVal filename As String, ByVal dataoffset As Long, ByVal found As String)
Public Declare Function uo_qrz_CPP_CONSTRUCTOR Lib "zarv_dll.dll" () As Long
Public Declare Sub uo_qrz_CPP_DESTRUCTOR Lib "zarv_dll.dll" (ByVal this_hdl As Long)
#End If

' The room of the outputs, terminating NUL included.
Public Const ZARV_DATANAME_SIZE As Long = 17
Public Const ZARV_HEADER_FIELD_SIZE As Long = 9
Public Const ZARV_BLOCK_SIZE As Long = 7
Public Const ZARV_FOUND_SIZE As Long = 21

' The text before the first NUL of an output area.
Public Function ZarvText(ByVal area As String) As String
    Dim nul As Long
    nul = InStr(area, vbNullChar)
    If nul > 0 Then ZarvText = Left$(area, nul - 1) Else ZarvText = area
End Function

' Distance in km and bearing 0 to 360 degrees from (n1, o1) to (n2, o2).
Public Function ZarvDistance(ByVal n1 As Double, ByVal o1 As Double, _
                             ByVal n2 As Double, ByVal o2 As Double, _
                             Optional ByRef bearing As Double) As Double
#If VBA7 Then
    Dim angle As LongPtr
#Else
    Dim angle As Long
#End If
    Dim ewinkel As Double
    angle = uo_angle_CPP_CONSTRUCTOR()
    If angle = 0 Then Err.Raise 7  ' out of memory
    ewinkel = uo_anglecf_ewinkel(angle, n1, n2, o1, o2)
    bearing = uo_anglecf_angle(angle, n1, n2, ewinkel)
    ' West of the first point's meridian the bearing is measured the other way.
    If uo_anglecf_r(angle, o1, o2) < 0 And bearing > 0 Then bearing = 360# - bearing
    uo_angle_CPP_DESTRUCTOR angle
    ZarvDistance = ewinkel * 6371#
End Function

' The 20-byte value at a byte offset of a data file.
Public Function ZarvValueAt(ByVal dataFile As String, ByVal offset As Long) As String
#If VBA7 Then
    Dim qrz As LongPtr
#Else
    Dim qrz As Long
#End If
    Dim found As String
    qrz = uo_qrz_CPP_CONSTRUCTOR()
    If qrz = 0 Then Err.Raise 7
    found = String$(ZARV_FOUND_SIZE, vbNullChar)
    uo_qrzcf_get_qrz_data qrz, dataFile, offset, found
    uo_qrz_CPP_DESTRUCTOR qrz
    ZarvValueAt = ZarvText(found)
End Function

' The key at a byte position of an index file, and the position after it.
Public Function ZarvKeyAt(ByVal indexFile As String, ByVal position As Long, _
                          ByRef nextPosition As Long) As String
#If VBA7 Then
    Dim qrz As LongPtr
#Else
    Dim qrz As Long
#End If
    Dim block As String
    qrz = uo_qrz_CPP_CONSTRUCTOR()
    If qrz = 0 Then Err.Raise 7
    block = String$(ZARV_BLOCK_SIZE, vbNullChar)
    nextPosition = uo_qrzcf_get_qrz_index_block(qrz, indexFile, 6, block, position)
    uo_qrz_CPP_DESTRUCTOR qrz
    ZarvKeyAt = ZarvText(block)
End Function
