Attribute VB_Name = "zarv_station"
' zarv_station.bas: the station's C face (zarv_station.h) for VB6 and VBA:
' every export of zarv_station.dll, its structs as Types, its constants,
' and helpers that size the output areas and read the library's texts. Not
' run here (no VB on the build machines); the test command checks every
' declaration and Type against zarv_station.h: names, count, parameter names,
' order and types, each Type's fields, their offsets and sizes.
'
' VB6 and 32-bit Office: the 32-bit zarv_station.dll (its exports are
' __stdcall with plain names, what Declare calls), with zarv_dll.dll beside
' it. 64-bit Office (VBA7): the 64-bit DLLs; handles are LongPtr there.
' Long is the header's int; a ByVal String goes in as ANSI text, and an
' output must be a String of the room the library writes to (see the
' helpers: a text too small for its area comes back "" with ZARV_TOO_SMALL).
' The char arrays of the structs are fixed-length Strings (String * 64), of
' which the text is what comes before the first NUL (ZarvStationText).
'
' Handles (zarv_library, zarv_countries, zarv_index) and the const char *
' the library returns are LongPtr (Long before VBA7); a null handle is 0.
' Callbacks are AddressOf a Public Sub of a standard module, declared
' (ByVal context As LongPtr, ByVal text As LongPtr); they run on the calling
' thread. zarv_calls_line takes its station as VarPtr(position), or 0 for
' none; zarv_cluster_run its options as VarPtr(options), or 0 for the
' defaults. Where the header names a parameter with a word VB reserves
' (call, in, to, date, name, line) it has an underscore after it here.
'
' A Const of a name VB cannot tell from an export's is left out:
' ZARV_STATION_VERSION is zarv_station_version() here, and
' ZARV_STATION_VERSION_NUMBER zarv_station_version_number().
Option Explicit

Public Const ZARV_STATION_VERSION_MAJOR As Long = 1
Public Const ZARV_STATION_VERSION_MINOR As Long = 0
Public Const ZARV_STATION_VERSION_PATCH As Long = 0

' Statuses
Public Const ZARV_OK As Long = 0
Public Const ZARV_FOUND As Long = 1
Public Const ZARV_NOT_FOUND As Long = 0
Public Const ZARV_NO_COUNTRY As Long = 0
Public Const ZARV_MARITIME As Long = 2
Public Const ZARV_AERONAUTICAL As Long = 3
Public Const ZARV_BLANK As Long = 4
Public Const ZARV_NOT_A_CALL As Long = -1
Public Const ZARV_FAILED As Long = -2
Public Const ZARV_BAD_INPUT As Long = -3
Public Const ZARV_TOO_SMALL As Long = -4

' Modes of a look-up object
Public Const ZARV_LIVE As Long = 0
Public Const ZARV_SNAPSHOT As Long = 1

' Room for any value of an index
Public Const ZARV_VALUE_SIZE As Long = 20
' zarv_calls_line and zarv_spot_line need at most the line's length and this
' many bytes (twice the length and this for CSV spots)
Public Const ZARV_LINE_ROOM As Long = 256

' The longest line of a list or a cluster's text read for what it says
Public Const ZARV_LONGEST_LINE As Long = 1048576

' The fields an ADIF log gains, and the flags of zarv_adif_enrich
Public Const ZARV_SPOTS_CSV As Long = 1

Public Const ZARV_DATAGRAM_OTHER As Long = 0
Public Const ZARV_DATAGRAM_STATUS As Long = 1
Public Const ZARV_DATAGRAM_DECODE As Long = 2
Public Const ZARV_DECODES_CSV As Long = 1
Public Const ZARV_DECODES_NEEDED As Long = 2
Public Const ZARV_DECODES_CQ As Long = 4
Public Const ZARV_ADIF_COUNTRY As Long = 0
Public Const ZARV_ADIF_DXCC As Long = 1
Public Const ZARV_ADIF_CQZ As Long = 2
Public Const ZARV_ADIF_ITUZ As Long = 3
Public Const ZARV_ADIF_CONT As Long = 4
Public Const ZARV_ADIF_DISTANCE As Long = 5
Public Const ZARV_ADIF_MY_GRIDSQUARE As Long = 6
Public Const ZARV_ADIF_FIELDS As Long = 7
Public Const ZARV_ADIF_OVERWRITE As Long = 1
Public Const ZARV_ADIF_COUNTRY_DISTANCE As Long = 2
Public Const ZARV_ADIF_COUNTRY_FILE_NAMES As Long = 4

' The beam map's paper and flags
Public Const ZARV_PAPER_A4 As Long = 0
Public Const ZARV_PAPER_LETTER As Long = 1
Public Const ZARV_PAPER_A3 As Long = 2
Public Const ZARV_PAPER_TABLOID As Long = 3
Public Const ZARV_MAP_DXCC_ONLY As Long = 1

' A log's status: bands, confirmation sources, mode groups, statuses, rows
Public Const ZARV_LOG_BANDS As Long = 32
Public Const ZARV_LOG_LOTW As Long = 1
Public Const ZARV_LOG_CARD As Long = 2
Public Const ZARV_LOG_EQSL As Long = 4
Public Const ZARV_LOG_CW As Long = 0
Public Const ZARV_LOG_PHONE As Long = 1
Public Const ZARV_LOG_DIGITAL As Long = 2
Public Const ZARV_LOG_NO_MODE As Long = 8
Public Const ZARV_LOG_NEW_ONE As Long = 0
Public Const ZARV_LOG_NEW_BAND As Long = 1
Public Const ZARV_LOG_NEW_MODE As Long = 2
Public Const ZARV_LOG_NEW_SLOT As Long = 3
Public Const ZARV_LOG_WORKED As Long = 4
Public Const ZARV_LOG_CONFIRMED As Long = 5
Public Const ZARV_LOG_ENTITY As Long = 0
Public Const ZARV_LOG_ZONE As Long = 1
Public Const ZARV_LOG_CONTINENT As Long = 2
Public Const ZARV_LOG_AWARDS_CSV As Long = 1
Public Const ZARV_LOG_AWARDS_NEEDED As Long = 2
Public Const ZARV_LOG_SPOTS_NEEDED As Long = 2

Public Type zarv_position
    latitude As Double
    longitude As Double
End Type

Public Type zarv_paths
    short_bearing As Double
    short_km As Double
    long_bearing As Double
    long_km As Double
End Type

Public Type zarv_route
    central_angle As Double
    distance_km As Double
    bearing As Double
    bearing_from_terms As Double
End Type

' padding_1 puts utc_offset at byte 184, where C has it: VB6 aligns a
' Double on 4 bytes, C (and 64-bit VBA) on 8.
Public Type zarv_country
    status As Long
    entity As String * 64
    prefix As String * 16
    dxcc_name As String * 64
    dxcc_prefix As String * 16
    continent As String * 4
    dxcc As Long
    cq As Long
    itu As Long
    padding_1 As Long
    utc_offset As Double
    latitude As Double
    longitude As Double
End Type

Public Type zarv_check_summary
    keys As Long
    wrong As Long
    most_reads As Long
    padding_1 As Long
    mean_reads As Double
End Type

Public Type zarv_build_summary
    keys As Long
    data_file As String * 16
End Type

Public Type zarv_countries_install_summary
    release As String * 16
    previous As String * 16
    countries As Long
    previous_countries As Long
    installed As Long
End Type

Public Type zarv_countries_build_summary
    format As String * 8
    release As String * 16
    countries As Long
    dxcc_numbers As Long
    variants As Long
    prefixes As Long
    whole_calls As Long
    long_calls As Long
    too_long As Long
    listed_twice As Long
    keys As Long
End Type

Public Type zarv_calls_summary
    calls As Long
    found As Long
    no_country As Long
    not_calls As Long
    replaced As Long
    long_lines As Long
End Type

Public Type zarv_spots_summary
    lines As Long
    spots As Long
    found As Long
    replaced As Long
    long_lines As Long
End Type

Public Type zarv_decode
    dt As Double
    dial_mhz As Double
    snr As Long
    audio_hz As Long
    cq As Long
    time As String * 16
    mode As String * 16
    message As String * 80
    caller As String * 16
    addressee As String * 16
    grid As String * 8
    report As String * 8
    cq_modifier As String * 12
End Type

Public Type zarv_decoder_status
    dial_mhz As Double
    mode As String * 16
End Type

Public Type zarv_decodes_summary
    lines As Long
    datagrams As Long
    refused As Long
    decodes As Long
    found As Long
    shown As Long
    replaced As Long
    long_lines As Long
End Type

Public Type zarv_cluster_options
    radius_km As Double
    flags As Long
    retries As Long
    keepalive_seconds As Long
    connect_timeout_ms As Long
    first_pause_ms As Long
    prompt_wait_ms As Long
End Type

Public Type zarv_cluster_summary
    lines As Long
    spots As Long
    found As Long
    connections As Long
    commands As Long
    stopped As Long
End Type

Public Type zarv_spot
    status As Long
    spotter As String * 32
    spotter_entity As String * 64
    spotter_continent As String * 4
    frequency_khz As Double
    band As String * 8
    mode As String * 12
    call_ As String * 32
    entity As String * 64
    prefix As String * 16
    dxcc As Long
    continent As String * 4
    cq As Long
    itu As Long
    has_paths As Long
    latitude As Double
    longitude As Double
    short_bearing As Double
    short_km As Double
    long_bearing As Double
    long_km As Double
    time As String * 8
    date_ As String * 16
    comment As String * 128
End Type

Public Type zarv_adif_summary
    records As Long
    without_call As Long
    no_country As Long
    added(0 To 6) As Long
    replaced(0 To 6) As Long
    contradicted(0 To 6) As Long
    replaced_index As Long
    end_tag As Long
End Type

Public Type zarv_map_summary
    countries As Long
    locator As String * 12
End Type

' countries: an open countries handle, kept open while the log is; 0 for
' none. zarv_log_open takes the options by address: VarPtr(options), or 0
' for the defaults.
#If VBA7 Then
Public Type zarv_log_options
    countries As LongPtr
    confirmed_by As Long
    follow As Long
End Type
#Else
Public Type zarv_log_options
    countries As Long
    confirmed_by As Long
    follow As Long
End Type
#End If

Public Type zarv_log_answer
    status As Long
    dupe As Long
    dxcc As Long
    deleted As Long
    band As Long
    mode As Long
    entity As String * 40
End Type

Public Type zarv_log_row
    kind As Long
    code As Long
    name_ As String * 40
    deleted As Long
    qsos As Long
    worked(0 To 31) As Long
    confirmed(0 To 31) As Long
    modes_worked As Long
    modes_confirmed As Long
End Type

' padding_1 puts bytes_read at byte 272, where C has it: VB6 aligns a
' Double on 4 bytes, C (and 64-bit VBA) on 8.
Public Type zarv_log_summary
    records As Long
    qsos As Long
    from_dxcc As Long
    from_call As Long
    without_band As Long
    without_mode As Long
    confirmed As Long
    entities As Long
    zones As Long
    continents As Long
    no_call As Long
    no_call_record As Long
    no_call_offset As Double
    broken As Long
    broken_record As Long
    broken_offset As Double
    unknown_band As Long
    unknown_band_record As Long
    unknown_band_offset As Double
    no_entity As Long
    no_entity_record As Long
    no_entity_offset As Double
    broken_reason As String * 160
    reads As Long
    padding_1 As Long
    bytes_read As Double
End Type

Public Type zarv_map_log_summary
    confirmed As Long
    worked As Long
    not_worked As Long
    qsos As Long
End Type

Public Type zarv_rotator_range
    min_azimuth As Double
    max_azimuth As Double
    min_elevation As Double
    max_elevation As Double
    from_daemon As Long
    unused As Long
End Type

#If VBA7 Then
Public Declare PtrSafe Function zarv_station_error Lib "zarv_station.dll" () As LongPtr
Public Declare PtrSafe Function zarv_station_version Lib "zarv_station.dll" () As LongPtr
Public Declare PtrSafe Function zarv_station_version_number Lib "zarv_station.dll" () As Long
Public Declare PtrSafe Function zarv_status_name Lib "zarv_station.dll" (ByVal status As Long) As LongPtr
Public Declare PtrSafe Function zarv_library_open Lib "zarv_station.dll" ( _
    ByVal path As String) As LongPtr
Public Declare PtrSafe Sub zarv_library_close Lib "zarv_station.dll" (ByVal library As LongPtr)
Public Declare PtrSafe Function zarv_library_path Lib "zarv_station.dll" ( _
    ByVal library As LongPtr, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_data_file Lib "zarv_station.dll" ( _
    ByVal name_ As String, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_beam Lib "zarv_station.dll" (ByVal lat1 As Double, _
    ByVal lon1 As Double, ByVal lat2 As Double, ByVal lon2 As Double, _
    ByRef out As zarv_paths) As Long
Public Declare PtrSafe Function zarv_beam_with Lib "zarv_station.dll" ( _
    ByVal library As LongPtr, ByVal radius_km As Double, ByVal lat1 As Double, _
    ByVal lon1 As Double, ByVal lat2 As Double, ByVal lon2 As Double, _
    ByRef out As zarv_paths) As Long
Public Declare PtrSafe Function zarv_measure Lib "zarv_station.dll" ( _
    ByVal library As LongPtr, ByVal radius_km As Double, ByVal lat1 As Double, _
    ByVal lon1 As Double, ByVal lat2 As Double, ByVal lon2 As Double, _
    ByRef out As zarv_route) As Long
Public Declare PtrSafe Function zarv_locator_centre Lib "zarv_station.dll" ( _
    ByVal locator As String, ByRef lat As Double, ByRef lon As Double) As Long
Public Declare PtrSafe Function zarv_locator Lib "zarv_station.dll" (ByVal lat As Double, _
    ByVal lon As Double, ByVal characters As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_place Lib "zarv_station.dll" (ByVal text As String, _
    ByRef out As zarv_position, ByVal locator_out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_number Lib "zarv_station.dll" (ByVal text As String, _
    ByRef out As Double) As Long
Public Declare PtrSafe Function zarv_call_sign Lib "zarv_station.dll" ( _
    ByVal typed As String, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_utc_text Lib "zarv_station.dll" ( _
    ByVal hours_east As Double, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_bearing_text Lib "zarv_station.dll" ( _
    ByVal degrees As Double, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_message_text Lib "zarv_station.dll" ( _
    ByVal bytes As String, ByVal length As Long, ByVal most As Long, ByVal out As String, _
    ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_countries_open Lib "zarv_station.dll" ( _
    ByVal index As String, ByVal mode As Long) As LongPtr
Public Declare PtrSafe Function zarv_countries_open_with Lib "zarv_station.dll" ( _
    ByVal library As LongPtr, ByVal index As String, ByVal mode As Long) As LongPtr
Public Declare PtrSafe Sub zarv_countries_close Lib "zarv_station.dll" (ByVal countries As LongPtr)
Public Declare PtrSafe Function zarv_countries_resolve Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal call_ As String, ByRef out As zarv_country) As Long
Public Declare PtrSafe Function zarv_countries_resolve_number Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal call_ As String) As Long
Public Declare PtrSafe Function zarv_countries_answer Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal number As Long, ByRef out As zarv_country) As Long
Public Declare PtrSafe Function zarv_countries_list Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByRef out As zarv_country, ByVal room As Long, _
    ByRef count As Long) As Long
Public Declare PtrSafe Function zarv_countries_release Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_countries_path Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_countries_replaced Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr) As Long
Public Declare PtrSafe Function zarv_countries_key_reads Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr) As Long
Public Declare PtrSafe Function zarv_index_open Lib "zarv_station.dll" ( _
    ByVal index As String, ByVal mode As Long) As LongPtr
Public Declare PtrSafe Function zarv_index_open_with Lib "zarv_station.dll" ( _
    ByVal library As LongPtr, ByVal index As String, ByVal mode As Long) As LongPtr
Public Declare PtrSafe Sub zarv_index_close Lib "zarv_station.dll" (ByVal index As LongPtr)
Public Declare PtrSafe Function zarv_index_lookup Lib "zarv_station.dll" ( _
    ByVal index As LongPtr, ByVal key As String, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_index_path Lib "zarv_station.dll" ( _
    ByVal index As LongPtr, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_index_replaced Lib "zarv_station.dll" ( _
    ByVal index As LongPtr) As Long
Public Declare PtrSafe Function zarv_index_key_reads Lib "zarv_station.dll" ( _
    ByVal index As LongPtr) As Long
Public Declare PtrSafe Function zarv_index_check Lib "zarv_station.dll" ( _
    ByVal index As LongPtr, ByVal csv As String, ByVal mismatch As LongPtr, _
    ByVal context As LongPtr, ByRef out As zarv_check_summary) As Long
Public Declare PtrSafe Function zarv_index_build Lib "zarv_station.dll" ( _
    ByVal csv As String, ByVal name_ As String, ByVal wait_seconds As Double, _
    ByVal note As LongPtr, ByVal context As LongPtr, ByRef out As zarv_build_summary) As Long
Public Declare PtrSafe Function zarv_countries_build Lib "zarv_station.dll" ( _
    ByVal country_file As String, ByVal dxcc_csv As String, ByVal name_ As String, _
    ByVal wait_seconds As Double, ByVal note As LongPtr, ByVal context As LongPtr, _
    ByRef out As zarv_countries_build_summary) As Long
Public Declare PtrSafe Function zarv_countries_install Lib "zarv_station.dll" ( _
    ByVal dat_path As String, ByVal csv_path As String, ByVal force As Long, _
    ByVal wait_seconds As Double, ByVal note As LongPtr, ByVal context As LongPtr, _
    ByRef out As zarv_countries_install_summary) As Long
Public Declare PtrSafe Function zarv_user_data_folder Lib "zarv_station.dll" ( _
    ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_calls_header Lib "zarv_station.dll" () As LongPtr
Public Declare PtrSafe Function zarv_calls_line Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal line_ As String, ByVal length As Long, _
    ByVal from As LongPtr, ByVal radius_km As Double, ByVal out As String, _
    ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_calls_file Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal in_ As String, ByVal out As String, _
    ByVal from As String, ByVal radius_km As Double, ByRef summary As zarv_calls_summary) As Long
Public Declare PtrSafe Function zarv_spots_header Lib "zarv_station.dll" () As LongPtr
Public Declare PtrSafe Function zarv_spot_line Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal line_ As String, ByVal length As Long, _
    ByVal from As LongPtr, ByVal radius_km As Double, ByVal flags As Long, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_spots_file Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal in_ As String, ByVal out As String, _
    ByVal from As String, ByVal flags As Long, ByVal radius_km As Double, _
    ByRef summary As zarv_spots_summary) As Long
Public Declare PtrSafe Function zarv_adif_enrich Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal in_ As String, ByVal out As String, _
    ByVal from As String, ByVal flags As Long, ByVal radius_km As Double, _
    ByVal report As String, ByRef summary As zarv_adif_summary) As Long
Public Declare PtrSafe Function zarv_map_write Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal from As String, ByVal call_ As String, _
    ByVal to_ As String, ByVal paper As Long, ByVal flags As Long, _
    ByVal radius_km As Double, ByVal land As String, ByVal date_ As String, _
    ByVal out As String, ByRef summary As zarv_map_summary) As Long
Public Declare PtrSafe Function zarv_is_regular_file Lib "zarv_station.dll" ( _
    ByVal path As String) As Long
Public Declare PtrSafe Function zarv_same_file Lib "zarv_station.dll" (ByVal a As String, _
    ByVal b As String) As Long
Public Declare PtrSafe Function zarv_log_open Lib "zarv_station.dll" (ByVal path As String, _
    ByVal options As LongPtr) As LongPtr
Public Declare PtrSafe Sub zarv_log_close Lib "zarv_station.dll" (ByVal log As LongPtr)
Public Declare PtrSafe Function zarv_log_status Lib "zarv_station.dll" ( _
    ByVal log As LongPtr, ByVal candidate As String, ByVal band As String, _
    ByVal mode As String, ByRef out As zarv_log_answer) As Long
Public Declare PtrSafe Function zarv_log_table Lib "zarv_station.dll" ( _
    ByVal log As LongPtr, ByRef out As zarv_log_row, ByVal room As Long, _
    ByRef count As Long, ByRef summary As zarv_log_summary) As Long
Public Declare PtrSafe Function zarv_log_band_name Lib "zarv_station.dll" ( _
    ByVal band As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_map_write_log Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal log As LongPtr, ByVal from As String, _
    ByVal call_ As String, ByVal to_ As String, ByVal paper As Long, ByVal flags As Long, _
    ByVal radius_km As Double, ByVal land As String, ByVal date_ As String, _
    ByVal out As String, ByRef summary As zarv_map_summary, _
    ByRef log_summary As zarv_map_log_summary) As Long
Public Declare PtrSafe Function zarv_log_awards Lib "zarv_station.dll" ( _
    ByVal log As LongPtr, ByVal from As String, ByVal radius_km As Double, _
    ByVal flags As Long, ByVal write_ As LongPtr, ByVal context As LongPtr) As Long
Public Declare PtrSafe Function zarv_log_calls_file Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal log As LongPtr, ByVal in_ As String, _
    ByVal out As String, ByVal from As String, ByVal radius_km As Double, _
    ByRef summary As zarv_calls_summary) As Long
Public Declare PtrSafe Function zarv_log_spots_file Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal log As LongPtr, ByVal in_ As String, _
    ByVal out As String, ByVal from As String, ByVal flags As Long, _
    ByVal radius_km As Double, ByRef summary As zarv_spots_summary) As Long
Public Declare PtrSafe Function zarv_rotator_open Lib "zarv_station.dll" ( _
    ByVal address As String, ByVal timeout_ms As Long) As LongPtr
Public Declare PtrSafe Function zarv_rotator_turn Lib "zarv_station.dll" ( _
    ByVal rotator As LongPtr, ByVal azimuth As Double, ByVal elevation As Double, _
    ByRef sent As Double) As Long
Public Declare PtrSafe Function zarv_rotator_position Lib "zarv_station.dll" ( _
    ByVal rotator As LongPtr, ByRef azimuth As Double, ByRef elevation As Double) As Long
Public Declare PtrSafe Function zarv_rotator_range_of Lib "zarv_station.dll" ( _
    ByVal rotator As LongPtr, ByRef out As zarv_rotator_range) As Long
Public Declare PtrSafe Sub zarv_rotator_close Lib "zarv_station.dll" (ByVal rotator As LongPtr)
Public Declare PtrSafe Function zarv_hamlib_error_text Lib "zarv_station.dll" ( _
    ByVal code As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare PtrSafe Function zarv_decode_parse Lib "zarv_station.dll" ( _
    ByVal line_ As String, ByRef decode As zarv_decode) As Long
Public Declare PtrSafe Function zarv_decode_datagram Lib "zarv_station.dll" ( _
    ByVal bytes As String, ByVal size As Long, ByRef kind As Long, _
    ByRef decode As zarv_decode, ByRef status As zarv_decoder_status) As Long
Public Declare PtrSafe Function zarv_decodes_header Lib "zarv_station.dll" () As LongPtr
Public Declare PtrSafe Function zarv_decodes_file Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal log As LongPtr, ByVal in_ As String, _
    ByVal udp As String, ByVal out As String, ByVal from As String, ByVal flags As Long, _
    ByVal dial_mhz As Double, ByVal radius_km As Double, ByVal stop_ As LongPtr, _
    ByVal note As LongPtr, ByVal context As LongPtr, _
    ByRef summary As zarv_decodes_summary) As Long
Public Declare PtrSafe Function zarv_cluster_run Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal log As LongPtr, ByVal address As String, _
    ByVal call_ As String, ByVal from As String, ByVal commands As String, _
    ByVal out As String, ByVal bands As String, ByVal modes As String, _
    ByVal spotter_continents As String, ByVal dupe_minutes As Long, _
    ByVal options As LongPtr, ByVal note As LongPtr, _
    ByVal context As LongPtr, ByRef summary As zarv_cluster_summary) As Long
Public Declare PtrSafe Function zarv_spots_filtered Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal log As LongPtr, ByVal in_ As String, _
    ByVal out As String, ByVal from As String, ByVal flags As Long, _
    ByVal radius_km As Double, ByVal bands As String, ByVal modes As String, _
    ByVal spotter_continents As String, ByVal dupe_minutes As Long, _
    ByRef summary As zarv_spots_summary) As Long
Public Declare PtrSafe Function zarv_spot_parse Lib "zarv_station.dll" ( _
    ByVal countries As LongPtr, ByVal line_ As String, ByVal length As Long, _
    ByVal from As LongPtr, ByRef out As zarv_spot) As Long
#Else
Public Declare Function zarv_station_error Lib "zarv_station.dll" () As Long
Public Declare Function zarv_station_version Lib "zarv_station.dll" () As Long
Public Declare Function zarv_station_version_number Lib "zarv_station.dll" () As Long
Public Declare Function zarv_status_name Lib "zarv_station.dll" (ByVal status As Long) As Long
Public Declare Function zarv_library_open Lib "zarv_station.dll" (ByVal path As String) As Long
Public Declare Sub zarv_library_close Lib "zarv_station.dll" (ByVal library As Long)
Public Declare Function zarv_library_path Lib "zarv_station.dll" (ByVal library As Long, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_data_file Lib "zarv_station.dll" (ByVal name_ As String, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_beam Lib "zarv_station.dll" (ByVal lat1 As Double, _
    ByVal lon1 As Double, ByVal lat2 As Double, ByVal lon2 As Double, _
    ByRef out As zarv_paths) As Long
Public Declare Function zarv_beam_with Lib "zarv_station.dll" (ByVal library As Long, _
    ByVal radius_km As Double, ByVal lat1 As Double, ByVal lon1 As Double, _
    ByVal lat2 As Double, ByVal lon2 As Double, ByRef out As zarv_paths) As Long
Public Declare Function zarv_measure Lib "zarv_station.dll" (ByVal library As Long, _
    ByVal radius_km As Double, ByVal lat1 As Double, ByVal lon1 As Double, _
    ByVal lat2 As Double, ByVal lon2 As Double, ByRef out As zarv_route) As Long
Public Declare Function zarv_locator_centre Lib "zarv_station.dll" ( _
    ByVal locator As String, ByRef lat As Double, ByRef lon As Double) As Long
Public Declare Function zarv_locator Lib "zarv_station.dll" (ByVal lat As Double, _
    ByVal lon As Double, ByVal characters As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_place Lib "zarv_station.dll" (ByVal text As String, _
    ByRef out As zarv_position, ByVal locator_out As String, ByVal size As Long) As Long
Public Declare Function zarv_number Lib "zarv_station.dll" (ByVal text As String, _
    ByRef out As Double) As Long
Public Declare Function zarv_call_sign Lib "zarv_station.dll" (ByVal typed As String, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_utc_text Lib "zarv_station.dll" (ByVal hours_east As Double, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_bearing_text Lib "zarv_station.dll" (ByVal degrees As Double, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_message_text Lib "zarv_station.dll" (ByVal bytes As String, _
    ByVal length As Long, ByVal most As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_countries_open Lib "zarv_station.dll" (ByVal index As String, _
    ByVal mode As Long) As Long
Public Declare Function zarv_countries_open_with Lib "zarv_station.dll" ( _
    ByVal library As Long, ByVal index As String, ByVal mode As Long) As Long
Public Declare Sub zarv_countries_close Lib "zarv_station.dll" (ByVal countries As Long)
Public Declare Function zarv_countries_resolve Lib "zarv_station.dll" ( _
    ByVal countries As Long, ByVal call_ As String, ByRef out As zarv_country) As Long
Public Declare Function zarv_countries_resolve_number Lib "zarv_station.dll" ( _
    ByVal countries As Long, ByVal call_ As String) As Long
Public Declare Function zarv_countries_answer Lib "zarv_station.dll" ( _
    ByVal countries As Long, ByVal number As Long, ByRef out As zarv_country) As Long
Public Declare Function zarv_countries_list Lib "zarv_station.dll" ( _
    ByVal countries As Long, ByRef out As zarv_country, ByVal room As Long, _
    ByRef count As Long) As Long
Public Declare Function zarv_countries_release Lib "zarv_station.dll" ( _
    ByVal countries As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_countries_path Lib "zarv_station.dll" ( _
    ByVal countries As Long, ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_countries_replaced Lib "zarv_station.dll" ( _
    ByVal countries As Long) As Long
Public Declare Function zarv_countries_key_reads Lib "zarv_station.dll" ( _
    ByVal countries As Long) As Long
Public Declare Function zarv_index_open Lib "zarv_station.dll" (ByVal index As String, _
    ByVal mode As Long) As Long
Public Declare Function zarv_index_open_with Lib "zarv_station.dll" (ByVal library As Long, _
    ByVal index As String, ByVal mode As Long) As Long
Public Declare Sub zarv_index_close Lib "zarv_station.dll" (ByVal index As Long)
Public Declare Function zarv_index_lookup Lib "zarv_station.dll" (ByVal index As Long, _
    ByVal key As String, ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_index_path Lib "zarv_station.dll" (ByVal index As Long, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_index_replaced Lib "zarv_station.dll" (ByVal index As Long) As Long
Public Declare Function zarv_index_key_reads Lib "zarv_station.dll" (ByVal index As Long) As Long
Public Declare Function zarv_index_check Lib "zarv_station.dll" (ByVal index As Long, _
    ByVal csv As String, ByVal mismatch As Long, ByVal context As Long, _
    ByRef out As zarv_check_summary) As Long
Public Declare Function zarv_index_build Lib "zarv_station.dll" (ByVal csv As String, _
    ByVal name_ As String, ByVal wait_seconds As Double, ByVal note As Long, _
    ByVal context As Long, ByRef out As zarv_build_summary) As Long
Public Declare Function zarv_countries_build Lib "zarv_station.dll" ( _
    ByVal country_file As String, ByVal dxcc_csv As String, ByVal name_ As String, _
    ByVal wait_seconds As Double, ByVal note As Long, ByVal context As Long, _
    ByRef out As zarv_countries_build_summary) As Long
Public Declare Function zarv_countries_install Lib "zarv_station.dll" ( _
    ByVal dat_path As String, ByVal csv_path As String, ByVal force As Long, _
    ByVal wait_seconds As Double, ByVal note As Long, ByVal context As Long, _
    ByRef out As zarv_countries_install_summary) As Long
Public Declare Function zarv_user_data_folder Lib "zarv_station.dll" ( _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_calls_header Lib "zarv_station.dll" () As Long
Public Declare Function zarv_calls_line Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal line_ As String, ByVal length As Long, ByVal from As Long, _
    ByVal radius_km As Double, ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_calls_file Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal in_ As String, ByVal out As String, ByVal from As String, _
    ByVal radius_km As Double, ByRef summary As zarv_calls_summary) As Long
Public Declare Function zarv_spots_header Lib "zarv_station.dll" () As Long
Public Declare Function zarv_spot_line Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal line_ As String, ByVal length As Long, ByVal from As Long, _
    ByVal radius_km As Double, ByVal flags As Long, ByVal out As String, _
    ByVal size As Long) As Long
Public Declare Function zarv_spots_file Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal in_ As String, ByVal out As String, ByVal from As String, ByVal flags As Long, _
    ByVal radius_km As Double, ByRef summary As zarv_spots_summary) As Long
Public Declare Function zarv_adif_enrich Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal in_ As String, ByVal out As String, ByVal from As String, ByVal flags As Long, _
    ByVal radius_km As Double, ByVal report As String, ByRef summary As zarv_adif_summary) As Long
Public Declare Function zarv_map_write Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal from As String, ByVal call_ As String, ByVal to_ As String, ByVal paper As Long, _
    ByVal flags As Long, ByVal radius_km As Double, ByVal land As String, _
    ByVal date_ As String, ByVal out As String, ByRef summary As zarv_map_summary) As Long
Public Declare Function zarv_is_regular_file Lib "zarv_station.dll" (ByVal path As String) As Long
Public Declare Function zarv_same_file Lib "zarv_station.dll" (ByVal a As String, _
    ByVal b As String) As Long
Public Declare Function zarv_log_open Lib "zarv_station.dll" (ByVal path As String, _
    ByVal options As Long) As Long
Public Declare Sub zarv_log_close Lib "zarv_station.dll" (ByVal log As Long)
Public Declare Function zarv_log_status Lib "zarv_station.dll" (ByVal log As Long, _
    ByVal candidate As String, ByVal band As String, ByVal mode As String, _
    ByRef out As zarv_log_answer) As Long
Public Declare Function zarv_log_table Lib "zarv_station.dll" (ByVal log As Long, _
    ByRef out As zarv_log_row, ByVal room As Long, ByRef count As Long, _
    ByRef summary As zarv_log_summary) As Long
Public Declare Function zarv_log_band_name Lib "zarv_station.dll" (ByVal band As Long, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_map_write_log Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal log As Long, ByVal from As String, ByVal call_ As String, ByVal to_ As String, _
    ByVal paper As Long, ByVal flags As Long, ByVal radius_km As Double, _
    ByVal land As String, ByVal date_ As String, ByVal out As String, _
    ByRef summary As zarv_map_summary, ByRef log_summary As zarv_map_log_summary) As Long
Public Declare Function zarv_log_awards Lib "zarv_station.dll" (ByVal log As Long, _
    ByVal from As String, ByVal radius_km As Double, ByVal flags As Long, _
    ByVal write_ As Long, ByVal context As Long) As Long
Public Declare Function zarv_log_calls_file Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal log As Long, ByVal in_ As String, ByVal out As String, ByVal from As String, _
    ByVal radius_km As Double, ByRef summary As zarv_calls_summary) As Long
Public Declare Function zarv_log_spots_file Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal log As Long, ByVal in_ As String, ByVal out As String, ByVal from As String, _
    ByVal flags As Long, ByVal radius_km As Double, ByRef summary As zarv_spots_summary) As Long
Public Declare Function zarv_rotator_open Lib "zarv_station.dll" (ByVal address As String, _
    ByVal timeout_ms As Long) As Long
Public Declare Function zarv_rotator_turn Lib "zarv_station.dll" (ByVal rotator As Long, _
    ByVal azimuth As Double, ByVal elevation As Double, ByRef sent As Double) As Long
Public Declare Function zarv_rotator_position Lib "zarv_station.dll" (ByVal rotator As Long, _
    ByRef azimuth As Double, ByRef elevation As Double) As Long
Public Declare Function zarv_rotator_range_of Lib "zarv_station.dll" (ByVal rotator As Long, _
    ByRef out As zarv_rotator_range) As Long
Public Declare Sub zarv_rotator_close Lib "zarv_station.dll" (ByVal rotator As Long)
Public Declare Function zarv_hamlib_error_text Lib "zarv_station.dll" (ByVal code As Long, _
    ByVal out As String, ByVal size As Long) As Long
Public Declare Function zarv_decode_parse Lib "zarv_station.dll" (ByVal line_ As String, _
    ByRef decode As zarv_decode) As Long
Public Declare Function zarv_decode_datagram Lib "zarv_station.dll" (ByVal bytes As String, _
    ByVal size As Long, ByRef kind As Long, ByRef decode As zarv_decode, _
    ByRef status As zarv_decoder_status) As Long
Public Declare Function zarv_decodes_header Lib "zarv_station.dll" () As Long
Public Declare Function zarv_decodes_file Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal log As Long, ByVal in_ As String, ByVal udp As String, ByVal out As String, _
    ByVal from As String, ByVal flags As Long, ByVal dial_mhz As Double, _
    ByVal radius_km As Double, ByVal stop_ As Long, ByVal note As Long, _
    ByVal context As Long, ByRef summary As zarv_decodes_summary) As Long
Public Declare Function zarv_cluster_run Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal log As Long, ByVal address As String, ByVal call_ As String, ByVal from As String, _
    ByVal commands As String, ByVal out As String, ByVal bands As String, _
    ByVal modes As String, ByVal spotter_continents As String, ByVal dupe_minutes As Long, _
    ByVal options As Long, _
    ByVal note As Long, ByVal context As Long, ByRef summary As zarv_cluster_summary) As Long
Public Declare Function zarv_spots_filtered Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal log As Long, ByVal in_ As String, ByVal out As String, ByVal from As String, _
    ByVal flags As Long, ByVal radius_km As Double, ByVal bands As String, _
    ByVal modes As String, ByVal spotter_continents As String, ByVal dupe_minutes As Long, _
    ByRef summary As zarv_spots_summary) As Long
Public Declare Function zarv_spot_parse Lib "zarv_station.dll" (ByVal countries As Long, _
    ByVal line_ As String, ByVal length As Long, ByVal from As Long, _
    ByRef out As zarv_spot) As Long
#End If

' The C library's own, to read a text the library returns.
#If VBA7 Then
Private Declare PtrSafe Function lstrlenA Lib "kernel32" (ByVal text As LongPtr) As Long
Private Declare PtrSafe Sub RtlMoveMemory Lib "kernel32" (ByVal destination As String, _
    ByVal source As LongPtr, ByVal length As Long)
#Else
Private Declare Function lstrlenA Lib "kernel32" (ByVal text As Long) As Long
Private Declare Sub RtlMoveMemory Lib "kernel32" (ByVal destination As String, _
    ByVal source As Long, ByVal length As Long)
#End If

' The text before the first NUL of an output area or a String * n field.
Public Function ZarvStationText(ByVal area As String) As String
    Dim nul As Long
    nul = InStr(area, vbNullChar)
    If nul > 0 Then ZarvStationText = Left$(area, nul - 1) Else ZarvStationText = area
End Function

' A NUL-terminated text the library holds (zarv_station_error and the like).
#If VBA7 Then
Public Function ZarvStationTextAt(ByVal text As LongPtr) As String
#Else
Public Function ZarvStationTextAt(ByVal text As Long) As String
#End If
    Dim length As Long, copy As String
    If text = 0 Then Exit Function
    length = lstrlenA(text)
    copy = String$(length, vbNullChar)
    If length > 0 Then RtlMoveMemory copy, text, length
    ZarvStationTextAt = copy
End Function

' The reason of the last failure on the calling thread, "" when none.
Public Function ZarvStationError() As String
    ZarvStationError = ZarvStationTextAt(zarv_station_error())
End Function

' The library's version, "1.0.0" and on.
Public Function ZarvStationVersion() As String
    ZarvStationVersion = ZarvStationTextAt(zarv_station_version())
End Function

' A short text for a status: "found", "bad input", "not an error" for 0.
Public Function ZarvStatusName(ByVal status As Long) As String
    ZarvStatusName = ZarvStationTextAt(zarv_status_name(status))
End Function

' The locator of 4, 6 or 8 characters of the square that holds (lat, lon);
' an error with the library's reason for a point or a count it cannot use.
Public Function ZarvLocatorOf(ByVal lat As Double, ByVal lon As Double, _
                              Optional ByVal characters As Long = 6) As String
    Dim area As String
    area = String$(9, vbNullChar)
    If zarv_locator(lat, lon, characters, area, 9) <> ZARV_OK Then
        Err.Raise vbObjectError + 513, "zarv_station", ZarvStationError()
    End If
    ZarvLocatorOf = ZarvStationText(area)
End Function

' A bearing of 0 to 360 degrees with one decimal, "0.0" to "359.9"; an error
' with the library's reason for any other number or one that is not finite.
Public Function ZarvBearingOf(ByVal degrees As Double) As String
    Dim area As String
    area = String$(16, vbNullChar)
    If zarv_bearing_text(degrees, area, 16) <> ZARV_OK Then
        Err.Raise vbObjectError + 513, "zarv_station", ZarvStationError()
    End If
    ZarvBearingOf = ZarvStationText(area)
End Function

' The short and long path from a station (a locator or LAT,LON) to a call's
' country: the status of the call (ZARV_FOUND when p is set), with the
' country in c. An error with the library's reason for a station it cannot
' use or an index it cannot read.
#If VBA7 Then
Public Function ZarvBeamTo(ByVal countries As LongPtr, ByVal station As String, _
                           ByVal callSign As String, ByRef c As zarv_country, _
                           ByRef p As zarv_paths) As Long
#Else
Public Function ZarvBeamTo(ByVal countries As Long, ByVal station As String, _
                           ByVal callSign As String, ByRef c As zarv_country, _
                           ByRef p As zarv_paths) As Long
#End If
    Dim from As zarv_position, status As Long
    If zarv_place(station, from, vbNullString, 0) <> ZARV_OK Then
        Err.Raise vbObjectError + 514, "zarv_station", ZarvStationError()
    End If
    status = zarv_countries_resolve(countries, callSign, c)
    If status = ZARV_FAILED Then Err.Raise vbObjectError + 515, "zarv_station", ZarvStationError()
    If status = ZARV_FOUND Then
        If zarv_beam(from.latitude, from.longitude, c.latitude, c.longitude, p) <> ZARV_OK Then
            Err.Raise vbObjectError + 514, "zarv_station", ZarvStationError()
        End If
    End If
    ZarvBeamTo = status
End Function
