// Workstation text to UTF-16 through the national-language library.
#include "pibsstr.h"

#include "tqmnl.h"

#include <vector>

void convertNativeToUnicode(const char* s, int n, PiBsString& out) {
    out = static_cast<const char16_t*>(nullptr);
    if (!s || n <= 0)
        return;
    int cp = 0;
    if (tqmNL_GetCodePage(&cp) != 0)
        return;
    std::vector<char16_t> wide(static_cast<std::size_t>(n) + 1);
    int bytes = 0;
    if (PiNl_Convert_ASCII_To_UNI(cp, s, n, wide.data(), n, &bytes) != 0)
        return;
    if (bytes < 0 || bytes / 2 > n)
        return;
    out = PiBsString(wide.data(), static_cast<unsigned>(bytes / 2));
}
