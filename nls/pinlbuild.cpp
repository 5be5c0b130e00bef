// runTableBuilder: starts the table builder through the environment library and waits for it,
// ending it when it runs past the time-out.
#include "opedefs.h"
#include "piabprocess.h"
#include "piabworld.h"
#include "pinltbl.h"
#include "windows.h"

int runTableBuilder(unsigned* exitCode, const char* program, const char* arguments, std::uint32_t timeoutMs) {
  unsigned code = 0;
  PiAbWorld world;
  PiAbProcess process(world);
  _opeRet r = process.open();
  if (r.ok()) {
    _opeIdUnion child{};
    r = process.spawn(child, program != nullptr ? program : "", arguments != nullptr ? arguments : "");
    if (r.ok()) {
      HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(child.word[1]));
      if (WaitForSingleObject(handle, timeoutMs) == WAIT_TIMEOUT) {
        process.kill(child);
        r.code = OPE_PROCESS_WAIT_FAILED;
        r.detail = static_cast<std::uint16_t>(WAIT_TIMEOUT);
      } else {
        r = process.wait(child, &code);
      }
    }
    process.close();
  }
  if (exitCode != nullptr) *exitCode = code;
  return r.code;
}
