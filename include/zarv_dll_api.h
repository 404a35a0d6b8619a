/*
 * zarv_dll_api.h: the public interface of the zarv_dll library.
 *
 * The library exports fourteen plain functions with C linkage and undecorated
 * names. A host creates an object with a constructor export, calls its
 * operations through one export per operation with the object handle first,
 * and destroys it with the destructor export. The library keeps nothing
 * between calls: geometry is computed from the arguments, and every file is
 * opened, read and closed within the one call that names it.
 *
 * Boundary types are fixed-width: every integer here is exactly 32 or 16 bits
 * on every platform; doubles are 64-bit IEEE 754; handles are pointers.
 *
 * Calling convention: ZARV_CALL is __stdcall on 32-bit Windows and the
 * platform's default everywhere else. A host that loads the library at run
 * time must declare its function pointers with the same convention.
 *
 * Ordinals (Windows): the exports are numbered 1 to 14 in the order they are
 * declared below.
 *
 * Floating point: every geometry operation computes in IEEE double precision,
 * round to nearest, all exceptions masked, whatever the calling thread's own
 * floating-point mode is, and hands the thread its control modes (rounding,
 * exception masks, flush-to-zero) back unchanged. Results are therefore
 * bit-identical on every thread, and a thread that unmasks exceptions gets no
 * trap from the library. Status flags behave as with any math library call:
 * flags the thread had raised stay raised; flags the computation raises
 * (inexact, invalid, division by zero) may be left raised.
 *
 * Threads: no export keeps state; every export may be called from any thread,
 * also from several threads at once on one object. Do not destroy an object
 * while another thread is still using it.
 */
#ifndef ZARV_DLL_API_H
#define ZARV_DLL_API_H

#include <stdint.h>

/* The version of the interface this header declares. A host can check at
 * compile time what it builds against; the major version changes only when
 * an export changes in a way that breaks hosts, and is the Linux library's
 * SONAME (libzarv_dll.so.1). */
#define ZARV_DLL_VERSION_MAJOR 1
#define ZARV_DLL_VERSION_MINOR 0
#define ZARV_DLL_VERSION_PATCH 0
#define ZARV_DLL_VERSION "1.0.0"

#if defined(_WIN32) && !defined(_WIN64)
#define ZARV_CALL __stdcall
#else
#define ZARV_CALL
#endif

/* ZARV_API marks the exports. Building the library defines ZARV_BUILDING. */
#if defined(ZARV_BUILDING) && !defined(_WIN32) && defined(__GNUC__)
#define ZARV_API __attribute__((visibility("default")))
#else
#define ZARV_API
#endif

/* No export throws: from C++11 on the declarations say so. Older C++
 * compilers (C++98, old Borland and Embarcadero front ends) see plain
 * declarations. MSVC reports its language level in _MSVC_LANG. */
#if defined(__cplusplus) && \
    (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define ZARV_NOEXCEPT noexcept
#else
#define ZARV_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque object handles. A handle is the address of an object made by the
 * constructor export of its class; only the exports of that same class take
 * it. A null, destroyed or foreign handle passed to an operation export is
 * outside the interface (operations do not validate the handle). */
typedef struct zarv_dll zarv_dll;
typedef struct uo_angle uo_angle;
typedef struct uo_qrz uo_qrz;

/* ------------------------------------------------------------------------
 * Class zarv_dll: the bearing from terms the host computed itself.
 * ------------------------------------------------------------------------ */

/* @1  Bearing at P1 towards P2 in degrees, 0 to 180, without telling east
 * from west (use uo_anglecf_r for that).
 *   [in] sinn2    sine of P2's latitude
 *   [in] sinn1    sine of P1's latitude
 *   [in] cosn1    cosine of P1's latitude
 *   [in] ewinkel  central angle between P1 and P2, radians
 * Returns acos((sinn2 - sinn1*cos(ewinkel)) / (cosn1*sin(ewinkel))) in
 * degrees. The quotient is neither clamped nor its divisor tested: 1 or
 * above gives 0 (north); -1, or a finite quotient that rounding pushed
 * below -1, gives 180 (south, so due south along a meridian stays 180); an
 * infinite or not-a-number quotient gives 0, so ewinkel 0 or cosn1 exactly
 * 0 (a zero divisor) gives 0. Fed with sin/cos of (n * pi) / 180 for the two
 * latitudes and the same ewinkel, the result is bit-identical to
 * uo_anglecf_angle(h, n1, n2, ewinkel). Note the order: P2's term first. */
ZARV_API double ZARV_CALL zarv_dllcf_angle(zarv_dll *this_hdl, double sinn2, double sinn1,
                                           double cosn1, double ewinkel) ZARV_NOEXCEPT;

/* @2  A new zarv_dll object, or null when memory is exhausted. */
ZARV_API zarv_dll *ZARV_CALL zarv_dll_CPP_CONSTRUCTOR(void) ZARV_NOEXCEPT;

/* @3  Destroys the object. A null handle is ignored. */
ZARV_API void ZARV_CALL zarv_dll_CPP_DESTRUCTOR(zarv_dll *this_hdl) ZARV_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Class uo_angle: great-circle geometry on the sphere.
 * Latitudes n1, n2 and longitudes o1, o2 are in degrees (north and east
 * positive). Nothing is validated or normalised: values outside -90..90 or
 * -180..180 go through the formulas as they are. pi is 3.141592653589793;
 * degrees become radians as (x * pi) / 180, radians degrees as (y * 180) / pi.
 * ------------------------------------------------------------------------ */

/* @4  Central angle between P1 (n1, o1) and P2 (n2, o2), radians, 0 to pi,
 * by the spherical law of cosines: acos(cos n1 cos n2 cos(o2-o1) +
 * sin n1 sin n2). Times the sphere's radius it is the great-circle distance.
 * The sum is not clamped: when rounding pushes it just above 1 the result
 * is 0 (identical points), just below -1 it is pi (antipodes stay half the
 * globe apart); a not-a-number or infinite argument gives 0. */
ZARV_API double ZARV_CALL uo_anglecf_ewinkel(uo_angle *this_hdl, double n1, double n2, double o1,
                                             double o2) ZARV_NOEXCEPT;

/* @5  Bearing at P1 towards P2 in degrees, 0 to 180, measured from P1's
 * meridian, from the latitudes n1, n2 (degrees) and the central angle ewinkel
 * (radians, normally uo_anglecf_ewinkel's result for the same points). East
 * or west is told by uo_anglecf_r. Same edge rule as zarv_dllcf_angle: a
 * quotient of 1 or above gives 0, of -1 or below (finite) 180; ewinkel 0 (a
 * zero divisor) or not a number gives 0. P1 on a pole: every way leads
 * south or north from there, but the cosine of 90 degrees is 6.1e-17, not 0,
 * and the quotient's numerator cancels to a few units in the last place, so
 * the result is rounding noise there (from the south pole to 10 N 1 E, 62.6
 * on x86-64 Linux) and differs between platforms. */
ZARV_API double ZARV_CALL uo_anglecf_angle(uo_angle *this_hdl, double n1, double n2,
                                           double ewinkel) ZARV_NOEXCEPT;

/* @6  sin(o2 - o1) with the longitudes in degrees: positive when P2 lies east
 * of P1's meridian (within half a turn), negative when west. The difference
 * is not folded; (0, 180) gives about 1.2e-16, not 0. A not-a-number or
 * infinite argument gives not-a-number. */
ZARV_API double ZARV_CALL uo_anglecf_r(uo_angle *this_hdl, double o1, double o2) ZARV_NOEXCEPT;

/* @7  A new uo_angle object, or null when memory is exhausted. */
ZARV_API uo_angle *ZARV_CALL uo_angle_CPP_CONSTRUCTOR(void) ZARV_NOEXCEPT;

/* @8  Destroys the object. A null handle is ignored. */
ZARV_API void ZARV_CALL uo_angle_CPP_DESTRUCTOR(uo_angle *this_hdl) ZARV_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Class uo_qrz: raw reads from a call-sign index file and its data file.
 *
 * Files are read in text mode, as the index format has always been read:
 * - a carriage return (0x0D) is dropped and the byte after it is delivered
 *   unchanged, whatever it is (CR LF gives LF, CR CR LF gives CR LF); a
 *   carriage return that is the file's last byte is dropped and ends the read;
 * - a byte 0x1A ends the read, also right after a carriage return; it is
 *   consumed but not delivered;
 * - every other byte, NUL and 0x80..0xFF included, is delivered unchanged.
 * Positions (curpos, dataoffset and the results) are raw byte offsets from
 * the start of the file counting every byte consumed, dropped carriage
 * returns and the 0x1A included, so a returned position can be passed back as
 * the next curpos. A negative offset reads from offset 0; an offset beyond
 * the end reads nothing. A position that does not fit in 32 bits (files over
 * 2 GiB) is returned as -1.
 *
 * filename: a path as the platform's file-open call takes it; relative paths
 * resolve against the process's current directory. It is opened read-only,
 * only if it exists (on Windows sharing reading and writing). A null
 * filename, a missing file, a directory, anything that is not a readable
 * file (a FIFO, a terminal) counts as "cannot be opened": the library shows
 * the message box with caption "Error" (on Linux: one line on standard error,
 * "Error: <text>" followed by the file name and the system's reason, written
 * only when standard error can take it at once and never raising SIGPIPE),
 * the call returns 0 and no output area is written. On Linux a file another
 * process holds a lease on is read once the holder lets the lease go.
 *
 * Output texts: each output receives the bytes delivered for its field, key
 * or value up to the first NUL byte, at most the field's width, and always a
 * terminating NUL after them. The room each output needs is its width + 1
 * (see the ZARV_*_SIZE constants). The bytes are cleared before every read,
 * so a short read (end of file, keylen 0) gives only bytes that were read,
 * never leftovers. A null output pointer is skipped; nothing is ever written
 * beyond width + 1 bytes of an output area.
 * ------------------------------------------------------------------------ */

/* Room (in bytes, terminating NUL included) each output text needs. */
#define ZARV_DATANAME_SIZE 17    /* DataName: 16-byte field */
#define ZARV_HEADER_FIELD_SIZE 9 /* BytesPerKey, NumKeys, KeyLen, Version: 8 */
#define ZARV_BLOCK_SIZE 7        /* a key: 6 bytes at most */
#define ZARV_FOUND_SIZE 21       /* a value: 20 bytes */

/* @9  Reads the 48-byte header record at offset 0 of the index file: five
 * text fields DataName (16 bytes), BytesPerKey, NumKeys, KeyLen and Version
 * (8 bytes each), handed over uninterpreted.
 *   [in]  filename                 index file
 *   [out] dataname                 17 bytes of room, or null
 *   [out] bytesperkey, numkeys,
 *         keylen, version          9 bytes of room each, or null
 * Returns the raw position after the bytes consumed: 48 for a file of at
 * least 48 bytes with no CR or 0x1A among them; less for a shorter file (0
 * for an empty one, as for an open failure); more for each CR dropped. */
ZARV_API int32_t ZARV_CALL uo_qrzcf_get_qrz_header_index(uo_qrz *this_hdl, const char *filename,
                                                         char *dataname, char *bytesperkey,
                                                         char *numkeys, char *keylen,
                                                         char *version) ZARV_NOEXCEPT;

/* @10  Reads one key of keylen delivered bytes at raw position curpos of the
 * index file.
 *   [in]  filename  index file
 *   [in]  keylen    bytes to read; keys are at most 6 bytes. Above 6 the read
 *                   still consumes keylen delivered bytes (the result stays
 *                   the next position) but block keeps the first 6; 0 or
 *                   negative reads nothing (block becomes the empty text)
 *   [out] block     7 bytes of room, or null
 *   [in]  curpos    raw byte offset; negative means 0
 * Returns the raw position after the bytes consumed: curpos + keylen when
 * those bytes are there and hold no CR or 0x1A; curpos itself when curpos is
 * at or beyond the end; the file size when the read met the end. */
ZARV_API int32_t ZARV_CALL uo_qrzcf_get_qrz_index_block(uo_qrz *this_hdl, const char *filename,
                                                        int32_t keylen, char *block,
                                                        int32_t curpos) ZARV_NOEXCEPT;

/* @11  Compares two NUL-terminated texts byte by byte as unsigned 8-bit
 * values: -1 when scall sorts first, 0 when equal, 1 when scallheader sorts
 * first. A prefix sorts before the longer text; no case folding, no
 * trimming, no length limit. A null text compares as the empty text. */
ZARV_API int16_t ZARV_CALL uo_qrzcf_get_qrz_strcmp(uo_qrz *this_hdl, const char *scall,
                                                   const char *scallheader) ZARV_NOEXCEPT;

/* @12  Reads one 20-byte value at raw offset dataoffset of the data file.
 *   [in]  filename    data file
 *   [in]  dataoffset  raw byte offset; negative means 0
 *   [out] found       21 bytes of room, or null
 * On "Error opening data file" found is left as it was. */
ZARV_API void ZARV_CALL uo_qrzcf_get_qrz_data(uo_qrz *this_hdl, const char *filename,
                                              int32_t dataoffset, char *found) ZARV_NOEXCEPT;

/* @13  A new uo_qrz object, or null when memory is exhausted. */
ZARV_API uo_qrz *ZARV_CALL uo_qrz_CPP_CONSTRUCTOR(void) ZARV_NOEXCEPT;

/* @14  Destroys the object. A null handle is ignored. */
ZARV_API void ZARV_CALL uo_qrz_CPP_DESTRUCTOR(uo_qrz *this_hdl) ZARV_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZARV_DLL_API_H */
