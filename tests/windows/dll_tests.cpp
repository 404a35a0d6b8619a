// zarv_dll.dll's tests on Windows, run under Wine: they load the DLL with
// LoadLibraryA, resolve every export by name and by ordinal, and check
// geometry, file reads, sharing and the real "Error" message boxes.
//
//   wine_dll_tests PATH-TO-zarv_dll.dll
//
// Prints one line per failed check and closes with "N passed, N failed".
#include <windows.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zarv_dll_api.h"

namespace {

// Tallies kept by check and printed by main, whose exit code is 1 when failed is not zero.
int passed = 0;
int failed = 0;

// Records one result and prints a FAIL line only on failure, so later checks still run after one
// fails.
void check(bool ok, const std::string &what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

// Compares bit patterns, not values: 0.0 and -0.0 differ, and two NaNs with equal bits match, so a
// tolerance of 0 demands the exact result.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Listed in ordinal order, so entry i must have ordinal i + 1; the order must match the fields of
// exports, which resolve fills by copying this order.
const char *const export_names[14] = {"zarv_dllcf_angle",
                                      "zarv_dll_CPP_CONSTRUCTOR",
                                      "zarv_dll_CPP_DESTRUCTOR",
                                      "uo_anglecf_ewinkel",
                                      "uo_anglecf_angle",
                                      "uo_anglecf_r",
                                      "uo_angle_CPP_CONSTRUCTOR",
                                      "uo_angle_CPP_DESTRUCTOR",
                                      "uo_qrzcf_get_qrz_header_index",
                                      "uo_qrzcf_get_qrz_index_block",
                                      "uo_qrzcf_get_qrz_strcmp",
                                      "uo_qrzcf_get_qrz_data",
                                      "uo_qrz_CPP_CONSTRUCTOR",
                                      "uo_qrz_CPP_DESTRUCTOR"};

struct exports {
    decltype(&::zarv_dllcf_angle) zarv_dllcf_angle;
    decltype(&::zarv_dll_CPP_CONSTRUCTOR) zarv_dll_CPP_CONSTRUCTOR;
    decltype(&::zarv_dll_CPP_DESTRUCTOR) zarv_dll_CPP_DESTRUCTOR;
    decltype(&::uo_anglecf_ewinkel) uo_anglecf_ewinkel;
    decltype(&::uo_anglecf_angle) uo_anglecf_angle;
    decltype(&::uo_anglecf_r) uo_anglecf_r;
    decltype(&::uo_angle_CPP_CONSTRUCTOR) uo_angle_CPP_CONSTRUCTOR;
    decltype(&::uo_angle_CPP_DESTRUCTOR) uo_angle_CPP_DESTRUCTOR;
    decltype(&::uo_qrzcf_get_qrz_header_index) uo_qrzcf_get_qrz_header_index;
    decltype(&::uo_qrzcf_get_qrz_index_block) uo_qrzcf_get_qrz_index_block;
    decltype(&::uo_qrzcf_get_qrz_strcmp) uo_qrzcf_get_qrz_strcmp;
    decltype(&::uo_qrzcf_get_qrz_data) uo_qrzcf_get_qrz_data;
    decltype(&::uo_qrz_CPP_CONSTRUCTOR) uo_qrz_CPP_CONSTRUCTOR;
    decltype(&::uo_qrz_CPP_DESTRUCTOR) uo_qrz_CPP_DESTRUCTOR;
};
// Guards the layout that resolve relies on: fourteen pointers with no padding, filled by one
// memcpy from a FARPROC table.
static_assert(sizeof(exports) == 14 * sizeof(void *), "one pointer per export");

// Resolves every export by name and by ordinal; both must give one address.
bool resolve(HMODULE dll, exports &out) {
    FARPROC table[14];
    bool all = true;
    for (int i = 0; i < 14; ++i) {
        FARPROC by_name = GetProcAddress(dll, export_names[i]);
        // MAKEINTRESOURCEA turns the ordinal into a pointer-sized value that GetProcAddress reads
        // as an ordinal rather than a name.
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
        check(by_name != nullptr, std::string("export by name: ") + export_names[i]);
        check(by_name == by_ordinal,
              std::string("ordinal ") + std::to_string(i + 1) + " is " + export_names[i]);
        // Only a missing name stops the later tests; a mismatched ordinal counts as a failure but
        // leaves the name's address in use.
        all = all && by_name != nullptr;
        table[i] = by_name;
    }
    // Together with the loop this proves there are exactly fourteen ordinals.
    check(GetProcAddress(dll, MAKEINTRESOURCEA(15)) == nullptr, "no ordinal 15");
    check(GetProcAddress(dll, "DLLMain") == nullptr && GetProcAddress(dll, "DllMain") == nullptr,
          "the entry routine is not exported");
    std::memcpy(&out, table, sizeof out);
    return all;
}

// ---------------------------------------------------------------------------
// Message boxes: a watcher thread finds every "Error" box, reads its text,
// records it and presses OK.

CRITICAL_SECTION boxes_lock;
// Shared between the watcher thread, which appends, and take_boxes, which drains; both hold
// boxes_lock.
std::vector<std::string> boxes_seen;
// Set once by main to end the watcher; read with InterlockedCompareExchange(..., 0, 0), an atomic
// read that never changes the value.
volatile LONG watcher_stop = 0;

// EnumChildWindows callback: LPARAM carries a std::string pointer, and returning FALSE stops at
// the first Static child with text, the box's message. With no such child the string stays empty.
BOOL CALLBACK find_text(HWND child, LPARAM found) {
    char kind[32] = "";
    GetClassNameA(child, kind, sizeof kind);
    char text[256] = "";
    GetWindowTextA(child, text, sizeof text);
    if (lstrcmpiA(kind, "Static") == 0 && text[0] != '\0') {
        *reinterpret_cast<std::string *>(found) = text;
        return FALSE;
    }
    return TRUE;
}

// Polls every 20 ms for a dialog of class #32770 titled Error, records its text and presses OK for
// the program under test.
DWORD WINAPI watch_boxes(LPVOID) {
    while (InterlockedCompareExchange(&watcher_stop, 0, 0) == 0) {
        HWND box = FindWindowA("#32770", "Error");
        if (box != nullptr) {
            std::string text;
            EnumChildWindows(box, find_text, reinterpret_cast<LPARAM>(&text));
            EnterCriticalSection(&boxes_lock);
            boxes_seen.push_back(text);
            LeaveCriticalSection(&boxes_lock);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            // Waits up to 500 × 10 ms = 5 s for the box to close, so one box is not recorded twice
            // by the next poll.
            for (int i = 0; i < 500 && IsWindow(box); ++i) {
                Sleep(10);
            }
        }
        Sleep(20);
    }
    return 0;
}

// Swapping under the lock hands over each recorded text exactly once and leaves the list empty for
// the next check.
std::vector<std::string> take_boxes() {
    EnterCriticalSection(&boxes_lock);
    std::vector<std::string> seen;
    seen.swap(boxes_seen);
    LeaveCriticalSection(&boxes_lock);
    return seen;
}

// ---------------------------------------------------------------------------

std::string temp_folder() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    // The process id keeps two concurrent runs apart; the result of CreateDirectoryA is not looked
    // at, so a folder that already exists is used as it is.
    std::string folder = std::string(base) + "zarv-wine-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string write_file(const std::string &folder, const char *name, const std::string &bytes) {
    const std::string path = folder + "\\" + name;
    // CREATE_ALWAYS replaces any earlier file, and share mode 0 keeps others out while it is
    // written.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// Pads with NULs or cuts to width, giving a fixed-width field: field("6", 8) is "6" followed by
// seven NULs.
std::string field(const char *text, std::size_t width) {
    std::string value(text);
    value.resize(width, '\0');
    return value;
}

// What a thread that traps division by zero and invalid operations and rounds
// upward gets from the geometry exports, and its mode after them.
struct fp_probe {
    const exports *x;
    uo_angle *angle;
    zarv_dll *terms;
    // In the order of the four calls in trapping_rounding_up_thread, to be matched bitwise with
    // expected in geometry.
    double results[4];
    // The rounding and exception-mask bits as they stand after the four calls, before the thread
    // restores its own mode.
    unsigned int control_after;
};
// Rounds upward and masks every exception except division by zero and invalid operation; a cleared
// mask bit makes that exception trap.
const unsigned int host_mode = _RC_UP | (_MCW_EM & ~(_EM_ZERODIVIDE | _EM_INVALID));

DWORD WINAPI trapping_rounding_up_thread(LPVOID arg) {
    auto *q = static_cast<fp_probe *>(arg);
    // Clears pending flags first so that unmasking cannot trap at once on a flag left by earlier
    // work.
    _clearfp();
    _controlfp(host_mode, _MCW_RC | _MCW_EM);
    q->results[0] = q->x->uo_anglecf_angle(q->angle, 20, 30, 0);
    q->results[1] = q->x->zarv_dllcf_angle(q->terms, 0.6, 0.5, 0.866, 0);
    q->results[2] = q->x->uo_anglecf_ewinkel(q->angle, 52.52, 48.8566, 13.405, 2.3522);
    q->results[3] = q->x->uo_anglecf_angle(q->angle, 52.52, 48.8566, 0.1377);
    q->control_after = _controlfp(0, 0) & (_MCW_RC | _MCW_EM);
    // Masks every exception again before the thread ends; control_after was already taken.
    _controlfp(_MCW_EM, _MCW_EM);
    return 0;
}

void geometry(const exports &x) {
    const double pi = 3.141592653589793;
    const double nan_value = std::nan("");
    uo_angle *angle = x.uo_angle_CPP_CONSTRUCTOR();
    zarv_dll *terms = x.zarv_dll_CPP_CONSTRUCTOR();
    check(angle != nullptr && terms != nullptr, "constructors give objects");
    uo_angle *second = x.uo_angle_CPP_CONSTRUCTOR();
    check(second != angle, "two objects, two handles");
    x.uo_angle_CPP_DESTRUCTOR(second);
    // Destroying a null handle must return without harm for each of the three kinds.
    x.uo_angle_CPP_DESTRUCTOR(nullptr);
    x.zarv_dll_CPP_DESTRUCTOR(nullptr);
    x.uo_qrz_CPP_DESTRUCTOR(nullptr);

    // Each got is evaluated while the array is initialised, all before the loop checks any;
    // tolerance 0 means the exact bits of want, via same_bits.
    struct {
        const char *what;
        double got;
        double want;
        double tolerance;
    } cases[] = {
        {"ewinkel equator 90 apart", x.uo_anglecf_ewinkel(angle, 0, 0, 0, 90), pi / 2, 1e-15},
        {"ewinkel antipodes, sum exactly -1", x.uo_anglecf_ewinkel(angle, 0, 0, 0, 180), pi, 0},
        {"ewinkel identical points", x.uo_anglecf_ewinkel(angle, 48.1, 48.1, 11.6, 11.6), 0, 0},
        {"ewinkel antipodes, sum rounds below -1", x.uo_anglecf_ewinkel(angle, -81.6, 81.6, 0, 180),
         pi, 0},
        {"ewinkel not a number", x.uo_anglecf_ewinkel(angle, nan_value, 1, 2, 3), 0, 0},
        {"ewinkel north 40 degrees", x.uo_anglecf_ewinkel(angle, 10, 50, 20, 20), (40 * pi) / 180,
         1e-15},
        {"angle due east", x.uo_anglecf_angle(angle, 0, 0, pi / 2), 90, 1e-12},
        {"angle ewinkel 0", x.uo_anglecf_angle(angle, 20, 30, 0), 0, 0},
        {"angle 0/0", x.uo_anglecf_angle(angle, 20, 20, 0), 0, 0},
        {"angle Berlin to Paris",
         x.uo_anglecf_angle(angle, 52.52, 48.8566,
                            x.uo_anglecf_ewinkel(angle, 52.52, 48.8566, 13.405, 2.3522)),
         113.2566, 1e-4},
        {"angle due south 60 to 20, quotient exactly -1",
         x.uo_anglecf_angle(angle, 60, 20, x.uo_anglecf_ewinkel(angle, 60, 20, 0, 0)), 180, 0},
        {"angle due south 50 to 10, quotient rounds below -1",
         x.uo_anglecf_angle(angle, 50, 10, x.uo_anglecf_ewinkel(angle, 50, 10, 0, 0)), 180, 0},
        {"angle from the north pole", x.uo_anglecf_angle(angle, 90, 10, 1), 180, 0},
        {"r 90 east", x.uo_anglecf_r(angle, 0, 90), 1, 0},
        {"r 90 west", x.uo_anglecf_r(angle, 90, 0), -1, 0},
        {"terms quotient 1", x.zarv_dllcf_angle(terms, 1, 0, 1, pi / 2), 0, 0},
        {"terms quotient -1", x.zarv_dllcf_angle(terms, -1, 0, 1, pi / 2), 180, 0},
        {"terms x/0", x.zarv_dllcf_angle(terms, 0.6, 0.5, 0.866, 0), 0, 0},
        {"terms -x/0", x.zarv_dllcf_angle(terms, 0.4, 0.5, 0.866, 0), 0, 0},
        {"terms quotient just below -1",
         x.zarv_dllcf_angle(terms, std::nextafter(-1.0, -2.0), 0, 1, pi / 2), 180, 0},
    };
    for (const auto &c : cases) {
        const bool ok =
            c.tolerance == 0 ? same_bits(c.got, c.want) : std::fabs(c.got - c.want) <= c.tolerance;
        check(ok, std::string(c.what) + ": got " + std::to_string(c.got));
    }
    // An angle of 0 to 180 must not collapse to exactly 0, yet must stay below 1e-15 in size.
    const double half_turn = x.uo_anglecf_r(angle, 0, 180);
    check(half_turn != 0 && std::fabs(half_turn) < 1e-15, "r half turn is tiny, not 0");

    // The same bits from a thread that traps division by zero and invalid
    // operations and rounds upward, and its mode handed back unchanged.
    fp_probe p = {&x, angle, terms, {}, 0};
    // Computed on the main thread in its own mode; the probe thread must reproduce these bits in
    // its trapping, rounding-up mode.
    const double expected[4] = {x.uo_anglecf_angle(angle, 20, 30, 0),
                                x.zarv_dllcf_angle(terms, 0.6, 0.5, 0.866, 0),
                                x.uo_anglecf_ewinkel(angle, 52.52, 48.8566, 13.405, 2.3522),
                                x.uo_anglecf_angle(angle, 52.52, 48.8566, 0.1377)};
    // A separate thread keeps the main thread's floating-point mode untouched; the wait makes the
    // call synchronous.
    HANDLE thread = CreateThread(nullptr, 0, trapping_rounding_up_thread, &p, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    for (int i = 0; i < 4; ++i) {
        check(same_bits(p.results[i], expected[i]),
              "trapping, rounding-up thread gets the same bits, case " + std::to_string(i));
    }
    // The exports must leave the caller's rounding and masks exactly as they found them.
    check(p.control_after == host_mode, "the thread's floating-point mode is handed back");

    x.uo_angle_CPP_DESTRUCTOR(angle);
    x.zarv_dll_CPP_DESTRUCTOR(terms);
}

void file_reads(const exports &x, const std::string &folder) {
    uo_qrz *qrz = x.uo_qrz_CPP_CONSTRUCTOR();
    check(qrz != nullptr, "uo_qrz constructor");
    // A header with a CR LF inside DataName, keys after it, 0x1A at the end.
    std::string index =
        field("calls\r\n.dat", 17) + field("6", 8) + field("3", 8) + field("6", 8) + field("1", 8);
    // The literal is split after \x1a because a following a would otherwise be read as another hex
    // digit of the escape.
    static const char keys_and_end[] =
        "QA1AA\0QB2\r\nX\0QC3CC\0\x1a"
        "after";
    // Subtracting one drops only the literal's final NUL; the explicit length keeps the NULs
    // inside it.
    index += std::string(keys_and_end, sizeof keys_and_end - 1);
    const std::string index_path = write_file(folder, "calls.idx", index);
    // Two 20-byte records, so a data position of 20 selects the second and 0 the first.
    std::string data = field("52.520,13.405", 20) + field("48.857,2.352", 20);
    const std::string data_path = write_file(folder, "calls.dat", data);

    char dataname[17], bytesperkey[9], numkeys[9], keylen[9], version[9];
    const int32_t after = x.uo_qrzcf_get_qrz_header_index(qrz, index_path.c_str(), dataname,
                                                          bytesperkey, numkeys, keylen, version);
    check(after == 49, "header position counts the dropped CR: " + std::to_string(after));
    check(std::string(dataname) == "calls\n.dat" && std::string(numkeys) == "3" &&
              std::string(version) == "1",
          "header texts");

    struct {
        int32_t curpos;
        int32_t keylen;
        const char *block;
        int32_t position;
    } keys[] = {
        {49, 6, "QA1AA", 55}, {55, 6, "QB2\nX", 62}, {62, 6, "QC3CC", 68},
        {68, 6, "", 69},      {-3, 4, "call", 4},    {5000, 6, "", 5000},
    };
    for (const auto &k : keys) {
        char block[16];
        // Filling with 0x55 makes any byte written past the key's terminating NUL visible to the
        // check below.
        std::memset(block, 0x55, sizeof block);
        const int32_t got =
            x.uo_qrzcf_get_qrz_index_block(qrz, index_path.c_str(), k.keylen, block, k.curpos);
        check(got == k.position,
              "key at " + std::to_string(k.curpos) + " returns " + std::to_string(got));
        check(std::string(block) == k.block,
              "key at " + std::to_string(k.curpos) + " reads '" + block + "'");
        check(static_cast<unsigned char>(block[std::strlen(block) + 1]) == 0x55,
              "nothing written past the key's NUL");
    }

    char found[32];
    x.uo_qrzcf_get_qrz_data(qrz, data_path.c_str(), 20, found);
    check(std::string(found) == "48.857,2.352", std::string("data value: ") + found);

    // A file another program holds open for writing can still be read.
    HANDLE writer =
        CreateFileA(data_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(writer != INVALID_HANDLE_VALUE, "a writer holds the data file open");
    // Preset so that a read that writes nothing shows as a mismatch rather than as stale text from
    // before.
    std::strcpy(found, "unchanged");
    x.uo_qrzcf_get_qrz_data(qrz, data_path.c_str(), 0, found);
    check(std::string(found) == "52.520,13.405",
          std::string("read while another handle writes: ") + found);
    CloseHandle(writer);
    // Boxes are counted from here on; none must have appeared for the reads that succeeded.
    check(take_boxes().empty(), "no message box for files that open");

    // Missing files: one real message box each, result 0, outputs as they were.
    const std::string missing = folder + "\\missing.idx";
    // Preset outputs prove that a failed open leaves them untouched, as the checks below require.
    std::strcpy(dataname, "keep");
    std::strcpy(numkeys, "keep");
    const int32_t header_result = x.uo_qrzcf_get_qrz_header_index(
        qrz, missing.c_str(), dataname, bytesperkey, numkeys, keylen, version);
    auto seen = take_boxes();
    check(seen.size() == 1 && seen[0] == "Error opening index header file",
          "missing index: one box 'Error opening index header file' (" +
              (seen.empty() ? std::string("none") : seen[0]) + ")");
    check(header_result == 0 && std::string(dataname) == "keep" && std::string(numkeys) == "keep",
          "missing index: result 0, outputs untouched");

    char block[8] = "keep";
    // Position 48 is an arbitrary offset; with the file missing it only has to give 0 and leave
    // block as it was.
    const int32_t key_result = x.uo_qrzcf_get_qrz_index_block(qrz, missing.c_str(), 6, block, 48);
    seen = take_boxes();
    check(seen.size() == 1 && seen[0] == "Error opening index header file",
          "missing index, key read: one box");
    check(key_result == 0 && std::string(block) == "keep", "missing index, key: 0, untouched");

    std::strcpy(found, "keep");
    x.uo_qrzcf_get_qrz_data(qrz, (folder + "\\missing.dat").c_str(), 0, found);
    seen = take_boxes();
    check(seen.size() == 1 && seen[0] == "Error opening data file",
          "missing data file: one box 'Error opening data file' (" +
              (seen.empty() ? std::string("none") : seen[0]) + ")");
    check(std::string(found) == "keep", "missing data file: found untouched");

    // A folder is not a file.
    std::strcpy(found, "keep");
    // Opening a folder as the data file must fail with one box and leave found untouched.
    x.uo_qrzcf_get_qrz_data(qrz, folder.c_str(), 0, found);
    seen = take_boxes();
    check(seen.size() == 1 && std::string(found) == "keep", "a folder cannot be opened");

    // A key that is a prefix of another sorts first, and bytes compare as unsigned, so 0x80 sorts
    // after 0x7F.
    check(x.uo_qrzcf_get_qrz_strcmp(qrz, "QA1", "QA1AA") == -1 &&
              x.uo_qrzcf_get_qrz_strcmp(qrz, "\x80", "\x7f") == 1 &&
              x.uo_qrzcf_get_qrz_strcmp(qrz, "QB2", "QB2") == 0,
          "key comparison");
    x.uo_qrz_CPP_DESTRUCTOR(qrz);
    DeleteFileA(index_path.c_str());
    DeleteFileA(data_path.c_str());
    RemoveDirectoryA(folder.c_str());
}

#if defined(__i386__)
// ---------------------------------------------------------------------------
// What only 32-bit hosts do to a DLL: call it from code whose stack is
// aligned to 4 bytes only (other compilers' code does), and rely on each
// __stdcall export popping exactly its own arguments.
//
// zarv_call_unaligned copies the argument bytes onto a stack whose pointer
// at the call instruction lies `misalign` bytes past a 16-byte boundary,
// calls fn, and stores in *esp_delta how far the stack pointer after the
// return is from where a __stdcall callee must leave it (0 when it popped
// exactly its arguments). The one routine has two prototypes, since the
// callee's result is in EAX (integers, pointers) or in ST(0) (doubles), and
// the routine touches neither after the call.
#define ZARV_TEXT2(x) #x
#define ZARV_TEXT(x) ZARV_TEXT2(x)
// The two-step stringizing expands __USER_LABEL_PREFIX__ before turning it into text, so the
// symbol gets the platform's prefix, such as the leading underscore of 32-bit Windows.
#define ZARV_SYMBOL(name) ZARV_TEXT(__USER_LABEL_PREFIX__) #name

extern "C" {
// Both names are one routine; the prototypes differ only in where the caller takes the callee's
// result.
std::uint32_t zarv_call_unaligned_int(const void *fn, const void *args, std::uint32_t bytes,
                                      std::uint32_t misalign, std::int32_t *esp_delta);
double zarv_call_unaligned_double(const void *fn, const void *args, std::uint32_t bytes,
                                  std::uint32_t misalign, std::int32_t *esp_delta);
}

// From 8(%ebp): fn, args, bytes, misalign, esp_delta. With %ebx at 0x0012FF70 and 36 argument
// bytes, %edi becomes 0x0012FF4C, then 0x0012FF2C, then 0x0012FF20, then 0x0012FF24 for misalign
// 4, and the arguments end at 0x0012FF48, the expected pointer in %esi. The 32 spare bytes keep a
// misalignment of up to 12 clear of the saved registers. %esi and %ebx are callee-saved, so they
// survive the call; restoring %esp from %ebx also undoes whatever the callee popped.
asm(".text\n"
    ".globl " ZARV_SYMBOL(zarv_call_unaligned_int) "\n"
    ".globl " ZARV_SYMBOL(zarv_call_unaligned_double) "\n"
    ZARV_SYMBOL(zarv_call_unaligned_int) ":\n"
    ZARV_SYMBOL(zarv_call_unaligned_double) ":\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl %esp, %ebx\n"          // the frame to come back to
    "    movl %esp, %edi\n"
    "    subl 16(%ebp), %edi\n"      // room for the arguments
    "    subl $32, %edi\n"
    "    andl $-16, %edi\n"
    "    addl 20(%ebp), %edi\n"      // misaligned on purpose
    "    movl %edi, %esp\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    cld\n"
    "    rep movsb\n"                 // the arguments, first at the lowest address
    "    movl %esp, %esi\n"
    "    addl 16(%ebp), %esi\n"      // where __stdcall leaves the stack pointer
    "    movl 8(%ebp), %eax\n"
    "    call *%eax\n"
    "    movl %esp, %ecx\n"
    "    subl %esi, %ecx\n"
    "    movl 24(%ebp), %edi\n"
    "    movl %ecx, (%edi)\n"
    "    movl %ebx, %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

// Arguments as a __stdcall callee finds them: 4 bytes for a handle, a
// pointer or an int32_t, 8 for a double, in the order of the parameters.
struct stack_arguments {
    // Sixty-four bytes cover the largest list used here, a handle and four doubles of 36 bytes.
    unsigned char bytes[64] = {};
    std::uint32_t size = 0;
    template <class T>
    stack_arguments &operator<<(T value) {
        // Packs each value with no padding, so a double follows a 4-byte handle directly, as on a
        // __stdcall stack.
        std::memcpy(bytes + size, &value, sizeof value);
        size += sizeof value;
        return *this;
    }
};

template <class F>
const void *code(F function) {
    // Copies the function pointer's bits, since a function pointer does not convert to an object
    // pointer as a plain cast.
    const void *address;
    static_assert(sizeof function == sizeof address, "a function pointer is 4 bytes");
    std::memcpy(&address, &function, sizeof address);
    return address;
}

void unaligned_calls(const exports &x, const std::string &folder) {
    // The header is 16 + 4 × 8 = 48 bytes, so the one key QA1AA NUL lies at 48 and the next
    // position is 54.
    const std::string index =
        write_file(folder, "unaligned.idx",
                   field("unaligned.dat", 16) + field("6", 8) + field("1", 8) + field("6", 8) +
                       field("1", 8) + std::string("QA1AA\0", 6));
    const std::string data = write_file(folder, "unaligned.dat", field("52.520,13.405", 20));
    // One pass per offset from a 16-byte boundary that a 4-byte-aligned caller can leave.
    for (std::uint32_t misalign : {0u, 4u, 8u, 12u}) {
        const std::string at = " (stack at 16n+" + std::to_string(misalign) + ")";
        std::int32_t delta = 0;
        int wrong_stack = 0;
        // Each call returns its result and adds one to wrong_stack when the callee did not pop
        // exactly its argument bytes.
        auto integer = [&](const void *fn, const stack_arguments &a) {
            const std::uint32_t result =
                zarv_call_unaligned_int(fn, a.bytes, a.size, misalign, &delta);
            wrong_stack += delta != 0;
            return result;
        };
        auto real = [&](const void *fn, const stack_arguments &a) {
            const double result =
                zarv_call_unaligned_double(fn, a.bytes, a.size, misalign, &delta);
            wrong_stack += delta != 0;
            return result;
        };
        const stack_arguments none;

        // The constructors take no arguments; the handle comes back in EAX and is read as a
        // pointer.
        auto *terms = reinterpret_cast<zarv_dll *>(integer(code(x.zarv_dll_CPP_CONSTRUCTOR), none));
        auto *angle =
            reinterpret_cast<uo_angle *>(integer(code(x.uo_angle_CPP_CONSTRUCTOR), none));
        auto *qrz = reinterpret_cast<uo_qrz *>(integer(code(x.uo_qrz_CPP_CONSTRUCTOR), none));
        check(terms != nullptr && angle != nullptr && qrz != nullptr, "constructors" + at);

        const double e = real(code(x.uo_anglecf_ewinkel),
                              stack_arguments() << angle << 52.52 << 48.8566 << 13.405 << 2.3522);
        // Each unaligned result must equal, bit for bit, the same call made normally by the
        // compiler.
        check(same_bits(e, x.uo_anglecf_ewinkel(angle, 52.52, 48.8566, 13.405, 2.3522)),
              "uo_anglecf_ewinkel" + at);
        const double b =
            real(code(x.uo_anglecf_angle), stack_arguments() << angle << 52.52 << 48.8566 << e);
        check(same_bits(b, x.uo_anglecf_angle(angle, 52.52, 48.8566, e)), "uo_anglecf_angle" + at);
        const double r = real(code(x.uo_anglecf_r), stack_arguments() << angle << 13.405 << 2.3522);
        check(same_bits(r, x.uo_anglecf_r(angle, 13.405, 2.3522)), "uo_anglecf_r" + at);
        const double t = real(code(x.zarv_dllcf_angle),
                              stack_arguments() << terms << 0.75 << 0.79 << 0.61 << e);
        check(same_bits(t, x.zarv_dllcf_angle(terms, 0.75, 0.79, 0.61, e)), "zarv_dllcf_angle" + at);

        char fields[5][ZARV_DATANAME_SIZE] = {};
        const auto position = static_cast<std::int32_t>(integer(
            code(x.uo_qrzcf_get_qrz_header_index),
            stack_arguments() << qrz << index.c_str() << fields[0] << fields[1] << fields[2]
                              << fields[3] << fields[4]));
        check(position == 48 && std::string(fields[0]) == "unaligned.dat",
              "uo_qrzcf_get_qrz_header_index" + at);
        char block[ZARV_BLOCK_SIZE] = "";
        const auto after = static_cast<std::int32_t>(
            integer(code(x.uo_qrzcf_get_qrz_index_block),
                    stack_arguments() << qrz << index.c_str() << std::int32_t{6} << block
                                      << std::int32_t{48}));
        check(after == 54 && std::string(block) == "QA1AA", "uo_qrzcf_get_qrz_index_block" + at);
        // Only the low 16 bits of EAX are kept before the result is compared with -1.
        const auto order = static_cast<std::int16_t>(
            integer(code(x.uo_qrzcf_get_qrz_strcmp), stack_arguments() << qrz << "QA1" << block));
        check(order == -1, "uo_qrzcf_get_qrz_strcmp" + at);
        char found[ZARV_FOUND_SIZE] = "";
        integer(code(x.uo_qrzcf_get_qrz_data),
                stack_arguments() << qrz << data.c_str() << std::int32_t{0} << found);
        check(std::string(found) == "52.520,13.405", "uo_qrzcf_get_qrz_data" + at);

        integer(code(x.zarv_dll_CPP_DESTRUCTOR), stack_arguments() << terms);
        integer(code(x.uo_angle_CPP_DESTRUCTOR), stack_arguments() << angle);
        integer(code(x.uo_qrz_CPP_DESTRUCTOR), stack_arguments() << qrz);
        // The fourteen calls of this pass are three constructors, four geometry exports, four file
        // exports and three destructors.
        check(wrong_stack == 0, std::to_string(wrong_stack) +
                                    " of 14 exports left the stack pointer elsewhere than "
                                    "__stdcall must" + at);
    }
    DeleteFileA(index.c_str());
    DeleteFileA(data.c_str());
}
#endif

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::printf("usage: wine_dll_tests PATH-TO-zarv_dll.dll\n");
        return 2;
    }
    // A Unix path from the build is drive Z: to Wine.
    std::string path = argv[1];
    // Wine sees the Unix root as drive Z:, so /a/b.dll becomes Z:\a\b.dll after the slashes below
    // are turned around.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char &c : path) {
        c = c == '/' ? '\\' : c;
    }
    HMODULE dll = LoadLibraryA(path.c_str());
    check(dll != nullptr, "LoadLibraryA " + path);
    exports x;
    // The tests run only when the DLL loaded and every export name resolved; otherwise only the
    // summary follows.
    if (dll != nullptr && resolve(dll, x)) {
        geometry(x);
#if defined(__i386__)
        // Runs before the watcher exists; the unaligned calls show no message box.
        unaligned_calls(x, temp_folder());
#endif
        // The watcher starts after the geometry's thread has come and gone
        // (nothing before shows a message box): under qemu-i386 Wine crashes
        // about one run in five when a thread starts while another one is
        // busy in Wine.
        InitializeCriticalSection(&boxes_lock);
        // Started just before file_reads, the only part that expects message boxes.
        HANDLE watcher = CreateThread(nullptr, 0, watch_boxes, nullptr, 0, nullptr);
        file_reads(x, temp_folder());
        // Stops the watcher, then waits for it to finish its current poll before the DLL is freed.
        InterlockedExchange(&watcher_stop, 1);
        WaitForSingleObject(watcher, INFINITE);
        CloseHandle(watcher);
        // Unloading comes last, after every handle the DLL gave out has been destroyed.
        check(FreeLibrary(dll) != 0, "FreeLibrary");
    }
    // Printed whether or not the DLL loaded; a failed load is itself counted as a failure.
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
