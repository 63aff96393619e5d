// File and text-stream services: DOS paths mapped to host files, small integer handles, text
// streams that store every line feed as CR LF. A write counts as done only when every byte of it
// reached the file; anything less is reported as a failure.
#include <cstdarg>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/interrupt.h"
#include "platform/process_state.h"
#include "platform/services.h"

namespace {

constexpr int16_t kFailed = -1;

platform::FileSystem& fs() {
  return *platform::backend().files;
}

std::optional<std::string> host_path(const char* dos_path) {
  return platform::map_dos_path(dos_path, platform::backend().c_drive_dir);
}

// Takes over fd and files it under the lowest free handle. When all slots are taken it closes fd
// itself, so the caller has nothing left to release.
int16_t new_handle(int fd) {
  auto& files = platform::state().files;
  for (int h = 0; h < platform::ProcessState::kMaxFiles; ++h) {
    if (files[h] < 0) {
      files[h] = fd;
      return static_cast<int16_t>(h);
    }
  }
  fs().close(fd);
  return kFailed;
}

// The range check must come before the indexing. A free slot holds -1, so a closed handle and one
// out of range look the same to the callers.
int descriptor(int16_t handle) {
  if (handle < 0 || handle >= platform::ProcessState::kMaxFiles) return -1;
  return platform::state().files[handle];
}

// A short write is a failure too: 300 bytes written of 512 gives false.
bool write_all(int fd, const void* buffer, size_t count) {
  return fs().write(fd, buffer, count) == static_cast<long>(count);
}

// A failure sticks in the stream until it is closed. The buffer is emptied even then: the lost
// bytes are not retried, and the next character is sure of room.
void flush(TextStream& stream) {
  if (stream.used != 0 && !write_all(stream.fd, stream.buffer.data(), stream.used)) {
    stream.failed = true;
  }
  stream.used = 0;
}

// Carries characters from format16 into the stream's buffer. The buffer belongs to the stream, so
// text stays there between one text_print and the next.
class StreamSink : public platform::CharSink {
 public:
  explicit StreamSink(TextStream& stream) : stream_(stream) {}
  void put(char ch) override {
    if (ch == '\n') store('\r');
    store(ch);
  }

 private:
  void store(char ch) {
    // Flushing a full buffer first keeps the index in range. A CR LF pair may straddle the flush:
    // with 4095 bytes used, CR takes the last place and LF goes to place 0 after it.
    if (stream_.used == stream_.buffer.size()) flush(stream_);
    stream_.buffer[stream_.used++] = ch;
  }
  TextStream& stream_;
};

// The order matters: the flush needs the open descriptor, and the outcome must be taken before the
// reset clears the failed flag. The reset also frees the slot, whether or not the close succeeded.
int close_stream(TextStream& stream) {
  flush(stream);
  const bool closed = fs().close(stream.fd) == 0;
  const bool ok = closed && !stream.failed;
  stream = TextStream{};
  return ok ? 0 : kFailed;
}

}  // namespace

int16_t file_open_read(const char* path) {
  platform::stop_if_interrupted();
  const auto host = host_path(path);
  if (!host) return kFailed;
  const int fd = fs().open_read(*host);
  return fd < 0 ? kFailed : new_handle(fd);
}

int16_t file_read(int16_t handle, void* buffer, uint16_t count) {
  platform::stop_if_interrupted();
  const int fd = descriptor(handle);
  if (fd < 0) return kFailed;
  const long n = fs().read(fd, buffer, count);
  return n < 0 ? kFailed : static_cast<int16_t>(n);
}

int16_t file_create(const char* path, uint16_t /*mode: always an ordinary file*/) {
  platform::stop_if_interrupted();
  const auto host = host_path(path);
  if (!host) return kFailed;
  const int fd = fs().create(*host);
  return fd < 0 ? kFailed : new_handle(fd);
}

int16_t file_write(int16_t handle, const void* buffer, uint16_t count) {
  platform::stop_if_interrupted();
  const int fd = descriptor(handle);
  if (fd < 0 || !write_all(fd, buffer, count)) return kFailed;
  return static_cast<int16_t>(count);
}

// Closing does not stop for an interrupt, unlike opening, reading and writing, so close_all_files
// gets through its handles even with the flag raised.
int16_t file_close(int16_t handle) {
  const int fd = descriptor(handle);
  if (fd < 0) return kFailed;
  // The slot is freed before the close, so a failed close cannot leave a handle that would close
  // the same descriptor again.
  platform::state().files[handle] = -1;
  return fs().close(fd) == 0 ? 0 : kFailed;
}

int16_t file_delete(const char* path) {
  const auto host = host_path(path);
  if (!host) return kFailed;
  return fs().remove(*host) == 0 ? 0 : kFailed;
}

TextStream* text_open(const char* path, const char* mode) {
  platform::stop_if_interrupted();
  // The mode is compared whole: "a", "r" or "wt" gives null before any file is touched.
  if (std::strcmp(mode, "w") != 0) return nullptr;
  const auto host = host_path(path);
  if (!host) return nullptr;
  for (TextStream& stream : platform::state().streams) {
    // A free slot is found before the file is created, so with all streams in use an existing file
    // is not emptied for nothing.
    if (stream.in_use) continue;
    const int fd = fs().create(*host);
    if (fd < 0) return nullptr;
    stream = TextStream{};
    stream.in_use = true;
    stream.fd = fd;
    return &stream;
  }
  return nullptr;
}

int text_print(TextStream* stream, const char* format, ...) {
  platform::stop_if_interrupted();
  if (stream == nullptr || !stream->in_use) return kFailed;
  StreamSink sink(*stream);
  va_list args;
  va_start(args, format);
  const int count = platform::format16(sink, format, args);
  va_end(args);
  // The count is format16's, taken before CR is added: "ab\n" returns 3 though 4 bytes are stored.
  // Success may mean only that the text is buffered; a later print or text_close then reports the
  // loss.
  return stream->failed ? kFailed : count;
}

int text_close(TextStream* stream) {
  if (stream == nullptr || !stream->in_use) return kFailed;
  return close_stream(*stream);
}

namespace platform {

void close_all_files() {
  for (TextStream& stream : state().streams) {
    if (stream.in_use) close_stream(stream);
  }
  for (int h = 0; h < ProcessState::kMaxFiles; ++h) {
    if (state().files[h] >= 0) file_close(static_cast<int16_t>(h));
  }
}

bool replace_file(const char* dos_path, const std::string& contents) {
  const auto host = host_path(dos_path);
  if (!host) return false;
  // Written beside the file and put in its place in one step: a reader sees the old file or
  // the new one whole, never a part.
  const std::string temporary = *host + ".tmp";
  const int fd = fs().create(temporary);
  if (fd < 0) return false;
  // The contents are synced before the rename, so the new name cannot come to stand for data that
  // never reached the disk. The close below runs even when the write or the sync failed.
  const bool written = write_all(fd, contents.data(), contents.size()) && fs().sync(fd) == 0;
  const bool closed = fs().close(fd) == 0;
  if (written && closed && fs().rename(temporary, *host) == 0) return true;
  fs().remove(temporary);
  return false;
}

}  // namespace platform
