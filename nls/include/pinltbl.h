// Conversion-table files, the process-wide table cache and the table builder.
//
// A table file "%04x%04x.TBL" (source and target code page in lower-case hex) in the table
// directory converts from its first code page to its second. The whole file is the image; its
// first four bytes hold the file's length (u32, little-endian).
//
// Single-byte table (source single-byte):
//   0 length | 4 unused (2) | 6 one entry per source byte: a byte, or a 16-bit value in output order
// Double-byte table (source or target double-byte, mixed or 16-bit):
//   0 length | 70 columns (u16 LE) | 98 dbSub (u16 LE) | 100 dbSub2 (u16 LE)
//   256 single-byte section (256 bytes, or 256 16-bit values in output order)
//   768 lead index (row per first byte; 0xFF none; 0xFE copy unchanged in 16-bit to 16-bit tables)
//   1024 trail index (column per second byte; 0xFF none)
//   1286 matrix: rows x columns 2-byte entries in output order
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Offsets into a table image.
enum PiNlTableOffset : int {
  NL_TBL_SINGLE_ENTRIES = 6,
  NL_TBL_COLUMNS = 70,
  NL_TBL_DBSUB = 98,
  NL_TBL_DBSUB2 = 100,
  NL_TBL_SINGLE_MAP = 256,
  NL_TBL_LEAD_INDEX = 768,
  NL_TBL_TRAIL_INDEX = 1024,
  NL_TBL_MATRIX = 1286,
};

// Smallest images of the three layouts.
enum PiNlTableSize : int {
  NL_TBL_MIN_SINGLE_TO_SINGLE = 262,
  NL_TBL_MIN_SINGLE_TO_16 = 518,
  NL_TBL_MIN_DOUBLE = 1286,
};

class PiNlConversionTable {
 public:
  // The ways a converter reads an image; an image is checked once per way before use.
  enum Layout {
    LAYOUT_SINGLE_TO_SINGLE = 0,  // single-byte table, byte entries
    LAYOUT_SINGLE_TO_16 = 1,      // single-byte table, 16-bit entries (also read in reverse)
    LAYOUT_DOUBLE = 2,            // double-byte table, 8-bit or mixed source
    LAYOUT_DOUBLE_FROM_16 = 3,    // double-byte table, 16-bit source (every trail value a column)
    LAYOUT_16_TO_16 = 4,          // as 3, lead index 0xFE copies the pair
  };

  static const int ConversionTableHeaderOffset;  // 6

  PiNlConversionTable(int src, int tgt);
  // A table named by its file name; the pair is parsed from the name when the file exists.
  explicit PiNlConversionTable(const char* fileName);
  ~PiNlConversionTable();
  PiNlConversionTable& operator=(const PiNlConversionTable&) = delete;

  std::uint32_t operator==(const PiNlConversionTable& other) const;

  int getSourceCP() const { return sourceCP; }
  int getTargetCP() const { return targetCP; }
  const unsigned char* getTblPtr() const { return image.get(); }
  int getTableLength() const { return length; }
  int getLoadCount() const { return loadCount; }
  const char* getFileName() const { return fileName; }

  // 1 when the file exists in the table directory (full path shorter than 80 characters).
  std::uint32_t exist() const;
  // Reads the file once; 1 loaded, 0 failed (missing, unreadable, short, or a length field
  // outside what the file and its layout allow).
  std::uint32_t load();
  // Images stay in memory until the library is unloaded; always 1.
  std::uint32_t unload();

  // True when the loaded image can be read the given way without leaving it: the layout's
  // sections are inside the image, and every row and column the indexes name lies inside the
  // matrix. Checked once per layout.
  bool fits(Layout layout) const;

  // Full path of a file in the table directory, or empty when the directory is unknown or the
  // path would be 80 characters or longer.
  static std::string fullPath(const char* name);

 protected:
  void deriveName();
  static int deriveCodepage(const char* hex4);
  void setSourceCP(int cp) { sourceCP = cp; }
  void setTargetCP(int cp) { targetCP = cp; }
  void setTblPtr(unsigned char* p, int len);

 private:
  PiNlConversionTable(const PiNlConversionTable& other);
  bool check(Layout layout) const;

  int sourceCP = 0;
  int targetCP = 0;
  char fileName[16] = {};
  std::unique_ptr<unsigned char[]> image;
  int length = 0;
  int loadCount = 0;
  mutable std::atomic<std::uint32_t> checked{0};  // bit per layout: checked
  mutable std::atomic<std::uint32_t> valid{0};    // bit per layout: fits
};

// Runs a program through the environment library and waits for it, at most timeoutMs; a
// program still running then is ended. 0 on success (exitCode set to the low 8 bits of its exit
// code), else the low 16 bits of the failing environment result.
int runTableBuilder(unsigned* exitCode, const char* program, const char* arguments, std::uint32_t timeoutMs = 60000);

// The table builder the library runs for a missing pair.
std::string defaultTableBuilder();

// The ordered list of tables a process knows. Lists the table directory when created; builds
// a missing table by running the builder with "src tgt ? ?".
class PiNlTableCache {
 public:
  explicit PiNlTableCache(std::string builder = defaultTableBuilder());
  ~PiNlTableCache();
  PiNlTableCache(const PiNlTableCache&) = delete;
  PiNlTableCache& operator=(const PiNlTableCache&) = delete;

  // The process-wide cache, created on first use.
  static PiNlTableCache& process();

  // The table of the pair, loaded where possible (the caller checks the image), or null when
  // there is no file and the builder could not make one.
  PiNlConversionTable* findOrBuild(int src, int tgt);

  // The (source, target) pairs in cache order.
  std::vector<std::pair<int, int>> pairs() const;

 private:
  mutable std::mutex mutex_;
  std::list<std::unique_ptr<PiNlConversionTable>> tables_;
  std::string builder_;
};

// Find-first / find-next over one folder: directory part and pattern part (each up to 255
// characters), files only or directories only.
class PiNlFileFinder {
 public:
  enum MODE { FILES_ONLY = 0, DIRECTORIES_ONLY = 1 };
  PiNlFileFinder(const char* directory, const char* pattern, MODE mode = FILES_ONLY);
  ~PiNlFileFinder();
  PiNlFileFinder(const PiNlFileFinder&) = delete;
  PiNlFileFinder& operator=(const PiNlFileFinder&) = delete;

  // 0 with the next matching name (at most size - 1 characters and a NUL), or an error code
  // (the system's: 2 no match, 3 no such folder, 18 no more names) with an empty name. The
  // directory and the pattern are joined with a backslash when the directory ends in none.
  int findFirst(char* name, int size);
  int findNext(char* name, int size);

 private:
  struct Search;
  std::unique_ptr<Search> search_;
  std::string directory_;
  std::string pattern_;
  MODE mode_;
};
