// The Windows 95 KERNEL32 entries that go into the VxD start record: the exports by ordinal 93,
// 97, 98 and 304 and "SuspendThread". Only their addresses matter to the VxD; 93 fills the word
// it is given with the calling thread's id.
#include <hvxresources.h>
#include <windows.h>

#include <cstdint>

extern "C" {

void hvxKernel32Entry93(std::uint32_t* word) {
  if (word != nullptr) *word = GetCurrentThreadId();
}
std::uint32_t hvxKernel32Entry97() { return 0; }
std::uint32_t hvxKernel32Entry98() { return 0; }
std::uint32_t hvxKernel32Entry304() { return 0; }

// Never called through the record: a thread cannot be suspended here.
DWORD SuspendThread(HANDLE) { return 0xFFFFFFFFu; }

const HvxOrdinal hvxOrdinals[] = {
    {93, "hvxKernel32Entry93"},
    {97, "hvxKernel32Entry97"},
    {98, "hvxKernel32Entry98"},
    {304, "hvxKernel32Entry304"},
    {0, nullptr},
};

}  // extern "C"
