// The memory manager's sections of files: the data section a cached or mapped file has, the
// image section of a file mapped as an image, the mapped views that tests make as a process
// mapping the file would, and the questions file systems ask (flush the image, may the file
// be truncated, force the sections closed).
#include <algorithm>

#include "ccinternal.h"

namespace hvx::ntos::detail {
namespace {

struct MappedView {
  PFILE_OBJECT file;
  bool image;
};

KSection* section(PVOID object) { return static_cast<KSection*>(object); }

std::uint32_t viewsOf(PVOID object) { return object ? section(object)->views : 0; }

void deleteImageIfUnmappedLocked(PSECTION_OBJECT_POINTERS sections) {
  if (sections->ImageSectionObject && viewsOf(sections->ImageSectionObject) == 0) {
    delete section(sections->ImageSectionObject);
    sections->ImageSectionObject = nullptr;
  }
}

}  // namespace

void mmEnsureDataSectionLocked(PSECTION_OBJECT_POINTERS sections) {
  if (!sections->DataSectionObject) sections->DataSectionObject = new KSection;
}

void mmReleaseDataSectionLocked(PSECTION_OBJECT_POINTERS sections) {
  if (sections->DataSectionObject && viewsOf(sections->DataSectionObject) == 0 && !sections->SharedCacheMap) {
    delete section(sections->DataSectionObject);
    sections->DataSectionObject = nullptr;
  }
}

bool mmHasMappedViewsLocked(PSECTION_OBJECT_POINTERS sections) {
  return viewsOf(sections->DataSectionObject) || viewsOf(sections->ImageSectionObject);
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {

NTSTATUS sysMapView(std::uint32_t handle, std::uint64_t offset, std::uint64_t length, bool image, void** view) {
  *view = nullptr;
  if (length == 0 || offset + length < offset) return STATUS_INVALID_PARAMETER;
  FileRef ref(asHandle(handle), image ? FILE_READ_DATA | FILE_EXECUTE : FILE_READ_DATA);
  if (!NT_SUCCESS(ref.status)) return ref.status;
  PSECTION_OBJECT_POINTERS sections = ref.file->SectionObjectPointer;
  if (!sections) return STATUS_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    PVOID& slot = image ? sections->ImageSectionObject : sections->DataSectionObject;
    if (!slot) slot = new KSection{image, 0, 0};
    KSection* s = section(slot);
    s->views++;
    s->mappedEnd = std::max(s->mappedEnd, offset + length);
  }
  ObReferenceObject(ref.file);
  *view = new MappedView{ref.file, image};
  return STATUS_SUCCESS;
}

void sysUnmapView(void* view) {
  auto* v = static_cast<MappedView*>(view);
  if (!v) return;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    PSECTION_OBJECT_POINTERS sections = v->file->SectionObjectPointer;
    KSection* s = section(v->image ? sections->ImageSectionObject : sections->DataSectionObject);
    if (s && s->views && --s->views == 0) s->mappedEnd = 0;
    if (!v->image) mmReleaseDataSectionLocked(sections);
  }
  ObDereferenceObject(v->file);
  delete v;
}

}  // namespace hvx::ntos

extern "C" {

BOOLEAN MmFlushImageSection(PSECTION_OBJECT_POINTERS sections, MMFLUSH_TYPE flushType) {
  if (!sections) return TRUE;
  std::lock_guard<std::mutex> g(cacheLock());
  if (viewsOf(sections->ImageSectionObject)) return FALSE;
  if (flushType == MmFlushForDelete && viewsOf(sections->DataSectionObject)) return FALSE;
  deleteImageIfUnmappedLocked(sections);
  return TRUE;
}

BOOLEAN MmCanFileBeTruncated(PSECTION_OBJECT_POINTERS sections, PLARGE_INTEGER newFileSize) {
  if (!sections) return TRUE;
  std::lock_guard<std::mutex> g(cacheLock());
  if (viewsOf(sections->ImageSectionObject)) return FALSE;
  PVOID data = sections->DataSectionObject;
  if (!viewsOf(data)) return TRUE;
  if (!newFileSize || newFileSize->QuadPart < 0) return FALSE;
  return static_cast<std::uint64_t>(newFileSize->QuadPart) >= section(data)->mappedEnd ? TRUE : FALSE;
}

BOOLEAN MmForceSectionClosed(PSECTION_OBJECT_POINTERS sections, BOOLEAN) {
  if (!sections) return TRUE;
  std::lock_guard<std::mutex> g(cacheLock());
  if (mmHasMappedViewsLocked(sections)) return FALSE;
  deleteImageIfUnmappedLocked(sections);
  mmReleaseDataSectionLocked(sections);
  return sections->DataSectionObject || sections->ImageSectionObject ? FALSE : TRUE;
}

}  // extern "C"
