// The key comparison against a reference: bytes compared as unsigned values,
// a prefix first, a null text as the empty text.
#include <cstdlib>
#include <string>

#include "zarv_dll_api.h"

namespace {

int reference(const std::string &a, const std::string &b) {
    for (std::size_t i = 0;; ++i) {
        const int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == 0) {
            return 0;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t split = rest.empty() ? 0 : control % (rest.size() + 1);
    // Texts end at their first NUL, as a host's would.
    std::string a = rest.substr(0, split), b = rest.substr(split);
    a = a.substr(0, a.find('\0'));
    b = b.substr(0, b.find('\0'));
    const bool a_null = (control & 0xC0) == 0x40, b_null = (control & 0xC0) == 0x80;

    static uo_qrz *const qrz = uo_qrz_CPP_CONSTRUCTOR();
    const std::int16_t got =
        uo_qrzcf_get_qrz_strcmp(qrz, a_null ? nullptr : a.c_str(), b_null ? nullptr : b.c_str());
    if (got != reference(a_null ? "" : a, b_null ? "" : b)) {
        std::abort();
    }
    return 0;
}
