// A child process for the environment library's tests: each command does one thing another
// process of the world would do, then ends. Every wait in it is bounded.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "hvxsfenv.h"

namespace {

int postEvent(PiAbProcess& process, const char* name) {
  PiAbEvent event(&process, name);
  if (!event.open().ok()) return 110;
  if (!event.post().ok()) return 111;
  event.close();
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string command = argv[1];
  if (command == "exit" && argc == 3) return static_cast<int>(std::strtol(argv[2], nullptr, 0));
  if (command == "signal" && argc == 3) {
    std::signal(std::atoi(argv[2]), SIG_DFL);
    std::raise(std::atoi(argv[2]));
    return 101;
  }
  if (command == "sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  if (command == "args" && argc >= 3) {
    std::ofstream out(argv[2]);
    for (int i = 3; i < argc; ++i) out << (i > 3 ? "|" : "") << argv[i];
    return out ? 0 : 102;
  }
  if (command == "coexist") return TS770RegistryKeyPresent();
  if (command == "scramble" && argc == 4) {
    PiSySecureString secure;
    secure.setSecureString(argv[3]);
    std::ofstream out(argv[2], std::ios::binary);
    out << secure.getEncryptedString();
    return out ? 0 : 104;
  }

  if (argc < 3) return 100;
  PiAbWorld world(argv[2]);
  PiAbProcess process(world);
  if (!process.open().ok()) return 103;

  if (command == "post" && argc == 4) return postEvent(process, argv[3]);
  if (command == "lockdie" && argc == 5) {
    // Takes the lock, says so, and ends holding it.
    PiAbSemaphore lock(&process, argv[3]);
    if (!lock.open().ok()) return 120;
    if (!lock.lock().ok()) return 121;
    return postEvent(process, argv[4]);
  }
  if (command == "poollockdie" && argc == 5) {
    // Takes a pool's lock the way the pool operations do, and ends holding it.
    const std::string name = std::string("@ope@poollock@") + argv[2] + "@" + argv[3];
    HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (lock == nullptr) return 125;
    if (WaitForSingleObject(lock, 5000) != WAIT_OBJECT_0) return 126;
    return postEvent(process, argv[4]);
  }
  if (command == "holdsem" && argc == 5) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, "Halvcom-NP-Exe-RegistrySemaphore");
    if (semaphore == nullptr) return 130;
    if (WaitForSingleObject(semaphore, 5000) != WAIT_OBJECT_0) return 131;
    const int rc = postEvent(process, argv[4]);
    Sleep(static_cast<DWORD>(std::atoi(argv[3])));
    ReleaseSemaphore(semaphore, 1, nullptr);
    CloseHandle(semaphore);
    return rc;
  }
  if (command == "send" && argc == 7) {
    PiAbQueue queue(&process, argv[3]);
    if (!queue.open().ok()) return 140;
    PiAbMemory block(&process);
    void* address = nullptr;
    const std::size_t length = std::strlen(argv[4]) + 1;
    if (!block.alloc(static_cast<long>(length), &address).ok()) return 141;
    std::memcpy(address, argv[4], length);
    if (!block.assign(queue.owner()).ok()) return 142;
    if (!queue.write(block, std::atol(argv[5]), std::atol(argv[6])).ok()) return 143;
    // The owner keeps the memory alive through what travelled with the message.
    if (!block.free().ok()) return 144;
    return queue.close().ok() ? 0 : 145;
  }
  if (command == "poolalloc" && argc == 5) {
    PiAbPool pool(&process, argv[3]);
    if (!pool.open().ok()) return 150;
    _opeHandle handle;
    void* address = nullptr;
    const std::size_t length = std::strlen(argv[4]) + 1;
    if (!pool.alloc(static_cast<long>(length), &handle, &address).ok()) return 151;
    std::memcpy(address, argv[4], length);
    return pool.close().ok() ? 0 : 152;
  }
  if (command == "poolfree" && argc == 6) {
    PiAbPool pool(&process, argv[3]);
    if (!pool.open().ok()) return 160;
    _opeHandle handle;
    handle.address = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0));
    handle.size = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 0));
    const _opeRet rc = pool.free(handle);
    pool.close();
    return rc.ok() ? 0 : 161;
  }
  return 100;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
