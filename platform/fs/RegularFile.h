#pragma once
// Reading files that must be plain files. A folder, FIFO, device or socket in
// a file's place is refused: the open never waits for a FIFO's writer, and
// sizes come from the file itself, never from a seek position (a folder's end
// lies near 2^63).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace platform::fs {

// What a 32-bit size can state. No file read whole comes near it, and a
// sparse file cannot make a reader ask for more.
inline constexpr uint64_t kWholeFileLimit = 0xFFFFFFFFu;

// A regular file open for reading, links followed.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;

  // False with `error()` set when the path is missing, unreadable or not a
  // regular file.
  bool open(const std::filesystem::path& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // The size at the time of opening.
  uint64_t size() const { return size_; }
  // Up to n bytes from offset, fewer only at the end of the file; -1 on a
  // read error.
  long long readAt(uint64_t offset, void* out, size_t n) const;
  // The open file, for calls that move its bytes in the kernel; its position
  // is the start of the file until such a call moves it (readAt leaves it).
  int descriptor() const { return fd_; }
  // Whether the open file is this user's own, open to no one else, and `path`
  // names it without a link: a file that may hold values in the clear.
  bool privateToUser(const std::filesystem::path& path) const;
  const std::string& error() const { return error_; }
  // After a refused open: whether nothing stood at the path (or a folder on
  // its way was missing), rather than something that cannot be read.
  bool missing() const { return missing_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  bool missing_ = false;
  std::string error_;
};

// A binary input stream over a regular file, for readers that work through
// a stream; fails at once (`!stream`) when RegularFile::open refuses the path.
// Seeking to the end gives the file's real size.
class RegularFileStream : public std::istream {
 public:
  explicit RegularFileStream(const std::filesystem::path& path);
  const std::string& error() const { return buffer_.file.error(); }

 private:
  struct Buffer : std::streambuf {
    static constexpr size_t kSize = 64 * 1024;
    // The first read after a seek away from the buffer: a reader that hops
    // from header to header takes a little at each place, not a whole buffer.
    static constexpr size_t kAfterSeek = 4 * 1024;
    RegularFile file;
    uint64_t start = 0;  // file offset of the buffer's first byte
    bool sought = false;
    std::unique_ptr<char[]> bytes;  // on the heap: readers run on worker threads

    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  };
  Buffer buffer_;
};

// The whole file. False, `out` empty and `error` (when given) saying why,
// when it is not a regular file, is larger than maxBytes or cannot be read.
// A file that shrinks while it is read is read as far as it goes.
bool readRegularFile(const std::filesystem::path& path, std::string& out, uint64_t maxBytes = kWholeFileLimit,
                     std::string* error = nullptr);

}  // namespace platform::fs
