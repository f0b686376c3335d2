// The reader's 78000-byte image, saved as a PGM or PNG picture.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "picture.h"
#include "tarvik.h"

namespace cli {

namespace {

constexpr int kImageWidth = 300, kImageHeight = 260;  // 78000 bytes
constexpr int kImageReplyCharacters = 156032;

int Image(Session& s, const std::string& path) {
  const bool png = path.size() > 4 && path.substr(path.size() - 4) == ".png";
  const bool terminal = ErrorsGoToTerminal();
  int lastShown = -1;
  auto progress = [&](size_t received) {
    const int percent = static_cast<int>(100.0 * static_cast<double>(received) / kImageReplyCharacters);
    if (!terminal || percent == lastShown) return;
    lastShown = percent;
    const int bar = percent / 4;
    std::fprintf(stderr, "\r[%-25.*s] %3d%%", bar, "#########################", percent);
  };
  int rc = s.Exchange("image", [&] { return RequestMobileImage(s.Address()); }, nullptr, progress);
  if (terminal) std::fprintf(stderr, "\n");
  if (rc != kOk) return rc;
  std::vector<uint8_t> image(kImageWidth * kImageHeight);
  uint8_t status = 0, a = 0, b = 0;
  uint32_t number = 0;
  if (GetRequestMobileImage(nullptr, &status, &number, &a, &b, image.data()) != 1) {
    std::fprintf(stderr, "tarvik: image: the reply was not an image\n");
    return kBadFrame;
  }
  if ((rc = StatusOf("image", status)) != kOk) return rc;
  const bool ok = png ? WritePng(path, image.data(), kImageWidth, kImageHeight)
                      : WritePgm(path, image.data(), kImageWidth, kImageHeight);
  if (!ok) return std::fprintf(stderr, "tarvik: cannot write %s\n", path.c_str()), kFile;
  std::printf("image %u saved to %s (%dx%d)\n", number, path.c_str(), kImageWidth, kImageHeight);
  return kOk;
}

}  // namespace

void AddImageCommand(CLI::App& app, Commands& commands) {
  auto path = std::make_shared<std::string>();
  auto* image = app.add_subcommand("image", "fetch the reader's 78000-byte image as a PGM or PNG picture");
  image->add_option("file", *path)->required();
  commands.push_back({image, [path](Session& s) { return Image(s, *path); }});
}

}  // namespace cli
