// Serial device on Linux: termios2 (so that rates such as 14400 or 256000
// can be set with BOTHER), exclusive access, poll-bounded reads and writes.
//
// <asm/termbits.h> and <termios.h> cannot share a translation unit, so this
// file speaks to the tty layer through the kernel's own structures only.
#include "platform/serial_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bounded_write.h"

namespace tarvik::platform {

namespace {

std::string DevicePath(const std::string& name) {
  return name.empty() || name[0] == '/' ? name : "/dev/" + name;
}

bool GetTermios(int fd, termios2& t) { return ioctl(fd, TCGETS2, &t) == 0; }

}  // namespace

struct SerialLine::State {
  int fd = -1;
  bool lost = false;  // a read or write failed and the driver no longer answers
};

SerialLine::SerialLine() : state_(std::make_unique<State>()) {}

SerialLine::~SerialLine() { Close(); }

bool SerialLine::OpenDevice(const std::string& name) {
  if (state_->fd >= 0) Close();
  const std::string path = DevicePath(name);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Only a character device is a serial line; a regular file or a folder
  // given as port name is refused rather than held open.
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) ||
      flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  // TIOCEXCL keeps other openers out (except privileged ones, which the
  // advisory lock above still tells that the line is taken).
  ioctl(fd, TIOCEXCL);
  state_->fd = fd;
  state_->lost = false;
  return true;
}

bool SerialLine::Configure(uint32_t baud) {
  termios2 t{};
  if (state_->fd < 0 || !GetTermios(state_->fd, t)) return false;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                 IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (ioctl(state_->fd, TCSETS2, &t) != 0) return false;
  // Hold DTR and RTS off. A line without modem control (a pty, some USB
  // adapters) refuses the request; that is not a configuration failure.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(state_->fd, TIOCMBIC, &lines);
  return true;
}

bool SerialLine::IsOpen() const {
  termios2 t{};
  return state_->fd >= 0 && GetTermios(state_->fd, t);
}

bool SerialLine::Held() const { return state_->fd >= 0 && !state_->lost; }

void SerialLine::NoteFailure() {
  if (!IsOpen()) state_->lost = true;
}

bool SerialLine::Close() {
  if (state_->fd < 0) return false;
  const int fd = state_->fd;
  state_->fd = -1;
  return close(fd) == 0;
}

IoResult SerialLine::Write(const uint8_t* data, int32_t count) {
  const int fd = state_->fd;
  if (fd < 0) return IoResult::Failed(EBADF);
  if (data == nullptr || count <= 0) return IoResult::Ok(0);
  const IoResult r = WriteWithinBound(
      count,
      [&](int32_t offset, int32_t n) {
        const ssize_t moved = write(fd, data + offset, static_cast<size_t>(n));
        if (moved >= 0) return IoResult::Ok(static_cast<int32_t>(moved));
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return IoResult::NothingYet();
        return IoResult::Failed(errno);
      },
      [&](int waitMs) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, waitMs) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return IoResult::Failed(EIO);
        return IoResult::NothingYet();
      });
  if (r.status == Io::kError) NoteFailure();
  return r;
}

IoResult SerialLine::Read(uint8_t* buffer, int32_t capacity, int waitMs) {
  if (state_->fd < 0) return IoResult::Failed(EBADF);
  if (buffer == nullptr || capacity <= 0) return IoResult::NothingYet();
  pollfd p{state_->fd, POLLIN, 0};
  if (poll(&p, 1, waitMs < 0 ? 0 : waitMs) <= 0) return IoResult::NothingYet();
  if (!(p.revents & POLLIN)) {
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) NoteFailure();
    return IoResult::NothingYet();
  }
  const ssize_t n = read(state_->fd, buffer, static_cast<size_t>(capacity));
  if (n > 0) return IoResult::Ok(static_cast<int32_t>(n));
  if (n < 0 && errno != EAGAIN && errno != EINTR) {
    const int error = errno;
    NoteFailure();
    return IoResult::Failed(error);
  }
  return IoResult::NothingYet();
}

void SerialLine::DiscardInput() {
  if (state_->fd >= 0) ioctl(state_->fd, TCFLSH, TCIFLUSH);
}

bool SerialLine::QuerySettings(LineSettings& out) const {
  termios2 t{};
  if (state_->fd < 0 || !GetTermios(state_->fd, t)) return false;
  out.baud = t.c_ospeed;
  out.dataBits = (t.c_cflag & CSIZE) == CS8 ? 8 : (t.c_cflag & CSIZE) == CS7 ? 7 : (t.c_cflag & CSIZE) == CS6 ? 6 : 5;
  out.parity = (t.c_cflag & PARENB) != 0;
  out.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  out.flowControl = (t.c_cflag & CRTSCTS) != 0 || (t.c_iflag & (IXON | IXOFF)) != 0;
  return true;
}

}  // namespace tarvik::platform
