// Requests that may not wait, sent to the driver in this process's own kernel: READ, WRITE
// and LOCK_CONTROL on an asynchronous file object answer STATUS_PENDING and are completed
// later by the serialized worker; a system write past the valid data is cut to nothing.
#include <mutex>

#include "inkernel.h"

namespace {

constexpr std::uint32_t kFileSize = 5000;

// Completion of a request this test built itself: the IRP stays the test's.
NTSTATUS signalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  static_cast<std::atomic<bool>*>(context)->store(true);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

class AsyncTest : public SlotTest {
 protected:
  void SetUp() override {
    SlotTest::SetUp();
    if (HasFatalFailure()) return;
    RdrExtension->ShareNetwork = TRUE;
    server_ = std::thread([this] { serve(); });
  }
  // CREATE gets handle 0x200 and a file of kFileSize bytes; READ gets 0x5A bytes; WRITE and
  // LOCK_CONTROL are taken as asked. Every request is recorded.
  void serve() {
    hvx::ntos::ThreadScope scope(service_.p, 2);
    std::uint8_t* h = service_.at(service_.base + kHeader);
    for (;;) {
      bo::putLe32(h, hdr::SlotHandle, hvx::rdr::slotHandle(11));
      auto r = hvx::ntos::sysDeviceControl(device_, false, hvx::rdr::IOCTL_RDR_EXCHANGE, service_.base + kHeader,
                                           0x1000, service_.base + kHeader, 0x1000);
      if (!NT_SUCCESS(r.status)) break;
      std::uint8_t major = h[hdr::MajorFunction];
      std::uint32_t length = bo::getLe32(h, hvx::rdr::transfer::Length);
      {
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back({major, length});
      }
      bo::putLe32(h, hdr::Status, 0);
      bo::putLe32(h, hdr::Information, 0);
      if (major == hvx::rdr::kMajorCreate) {
        bo::putLe32(h, hdr::HostHandle, 0x200);
        bo::putLe32(h, hdr::Information, 1);
        for (int i = 0; i < 3; ++i) bo::putLe64(h, 56 + 8 * i, kFileSize);
      } else if (major == hvx::rdr::kMajorRead) {
        std::memset(service_.at(bo::getLe32(h, hdr::DataAddress)), 0x5A, length);
        bo::putLe32(h, hdr::Information, length);
      } else if (major == hvx::rdr::kMajorWrite) {
        bo::putLe32(h, hdr::Information, length);
      }
    }
    served_ = -1;
  }
  std::vector<std::pair<std::uint8_t, std::uint32_t>> seen() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
  }
  // Opens the test file from the caller, asynchronous unless told otherwise.
  PFILE_OBJECT openFile(std::uint32_t* handle, ULONG options = 0) {
    NTSTATUS created = hvx::ntos::sysCreateFile(u"\\Device\\hvxsfrdr\\X:\\SYS1\\file", GENERIC_READ | GENERIC_WRITE, 0,
                                                3, FILE_OPEN, options, 0, handle)
                           .status;
    EXPECT_EQ(created, STATUS_SUCCESS);
    if (!NT_SUCCESS(created)) return nullptr;
    PVOID object = nullptr;
    NTSTATUS s = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(*handle)), 0,
                                           IoFileObjectType, UserMode, &object, nullptr);
    EXPECT_EQ(s, STATUS_SUCCESS);
    return NT_SUCCESS(s) ? static_cast<PFILE_OBJECT>(object) : nullptr;
  }
  // Sends a request built by `fill` and waits (bounded) for its completion.
  template <typename Fill>
  NTSTATUS send(PFILE_OBJECT file, KPROCESSOR_MODE mode, Fill fill, NTSTATUS* returned, ULONG_PTR* bytes) {
    PDEVICE_OBJECT device = IoGetRelatedDeviceObject(file);
    PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->FileObject = file;
    irp->Tail.Overlay.OriginalFileObject = file;
    irp->RequestorMode = mode;
    fill(irp, stack);
    std::atomic<bool> done{false};
    IoSetCompletionRoutine(irp, signalDone, &done, TRUE, TRUE, TRUE);
    *returned = IoCallDriver(device, irp);
    bool completed = hvx::test::waitUntil([&] { return done.load(); });
    if (!completed) return STATUS_TIMEOUT;  // the IRP is leaked rather than freed under the driver
    NTSTATUS status = irp->IoStatus.Status;
    *bytes = irp->IoStatus.Information;
    for (PMDL m = irp->MdlAddress; m;) {
      PMDL next = m->Next;
      IoFreeMdl(m);
      m = next;
    }
    IoFreeIrp(irp);
    return status;
  }

  std::mutex lock_;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> seen_;
};

TEST_F(AsyncTest, RequestsThatMayNotWaitPendAndTheWorkerCompletesThem) {
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  std::uint32_t handle = 0;
  PFILE_OBJECT file = openFile(&handle);
  ASSERT_NE(file, nullptr);
  std::uint8_t* buffer = caller_.at(caller_.base + kCaller);
  std::memset(buffer, 0, 0x8000);
  LARGE_INTEGER length;
  length.QuadPart = 10;
  struct Case {
    const char* what;
    UCHAR major;
    ULONG length;
    ULONG_PTR bytes;
  } cases[] = {
      {"read", IRP_MJ_READ, 0x4000, 0x4000},
      {"write", IRP_MJ_WRITE, 0x4000, 0x4000},
      {"lock", IRP_MJ_LOCK_CONTROL, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NTSTATUS returned = 0;
    ULONG_PTR bytes = 0;
    NTSTATUS status = send(
        file, UserMode,
        [&](PIRP irp, PIO_STACK_LOCATION stack) {
          stack->MajorFunction = c.major;
          if (c.major == IRP_MJ_LOCK_CONTROL) {
            stack->MinorFunction = IRP_MN_LOCK;
            stack->Parameters.LockControl.Length = &length;
            stack->Parameters.LockControl.ByteOffset.QuadPart = 100;
            return;
          }
          stack->Parameters.Read.Length = c.length;
          stack->Parameters.Read.ByteOffset.QuadPart = 0;
          irp->UserBuffer = buffer;
        },
        &returned, &bytes);
    EXPECT_EQ(returned, STATUS_PENDING);
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(bytes, c.bytes);
  }
  // The read's data came from the service into the caller's locked pages.
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(buffer[0x3FFF], 0x5A);
  auto s = seen();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[1], std::make_pair(hvx::rdr::kMajorRead, 0x4000u));
  EXPECT_EQ(s[2], std::make_pair(hvx::rdr::kMajorWrite, 0x4000u));
  EXPECT_EQ(s[3].first, hvx::rdr::kMajorLockControl);
  ObDereferenceObject(file);
  hvx::ntos::sysClose(handle);
}

TEST_F(AsyncTest, ASystemWritePastTheValidDataIsCutAndOneFromAUserIsNot) {
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  std::uint32_t handle = 0;
  PFILE_OBJECT file = openFile(&handle, FILE_SYNCHRONOUS_IO_NONALERT);
  ASSERT_NE(file, nullptr);
  std::uint8_t* buffer = caller_.at(caller_.base + kCaller);
  struct Case {
    const char* what;
    KPROCESSOR_MODE mode;
    LONGLONG offset;
    ULONG_PTR bytes;  // written
    std::uint32_t posted;
  } cases[] = {
      {"kernel, across the valid data", KernelMode, kFileSize - 100, 100, 100},
      {"kernel, past the valid data", KernelMode, kFileSize + 4096, 0, 0},
      {"user, past the valid data", UserMode, kFileSize + 4096, 200, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t before = seen().size();
    NTSTATUS returned = 0;
    ULONG_PTR bytes = 0;
    NTSTATUS status = send(
        file, c.mode,
        [&](PIRP irp, PIO_STACK_LOCATION stack) {
          stack->MajorFunction = IRP_MJ_WRITE;
          stack->Parameters.Write.Length = 200;
          stack->Parameters.Write.ByteOffset.QuadPart = c.offset;
          irp->Flags = IRP_NOCACHE;
          irp->UserBuffer = buffer;
        },
        &returned, &bytes);
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(bytes, c.bytes);
    auto s = seen();
    std::vector<std::uint32_t> posted;
    for (std::size_t i = before; i < s.size(); ++i) posted.push_back(s[i].second);
    EXPECT_EQ(posted, c.posted ? std::vector<std::uint32_t>{c.posted} : std::vector<std::uint32_t>{});
  }
  ObDereferenceObject(file);
  hvx::ntos::sysClose(handle);
}

}  // namespace
