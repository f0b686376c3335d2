// The reader's 78000-byte image, saved as a PGM or PNG picture.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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

// ".png" or ".pgm", in any case; empty for anything else.
std::string PictureFormat(const std::string& path) {
  if (path.size() < 4) return {};
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".pgm" ? ext : std::string();
}

int Image(Session& s, const std::string& path) {
  const std::string format = PictureFormat(path);
  if (format.empty())
    return std::fprintf(stderr, "tarvik: image: %s: the picture is saved as .png or .pgm\n", path.c_str()), kUsage;
  const bool png = format == ".png";
  // The file must be writable before 78000 bytes are fetched for it. The
  // picture is written beside it and replaces it once complete: when no
  // image comes, what was there stays.
  OutputFile out;
  if (!out.Open(path)) return kFile;
  // A reader that keeps no images answers request 04 with its log status.
  s.explainFailure = [&](int32_t) {
    if (std::strlen(GetRecvBf()) >= kImageReplyCharacters) return static_cast<int>(kOk);
    std::fprintf(stderr, "tarvik: image: reader %u keeps no images: it answered with its log status\n", s.Address());
    return static_cast<int>(kReaderStatus);
  };
  const bool terminal = ErrorsGoToTerminal();
  int lastShown = -1;
  auto progress = [&](size_t received) {
    const int percent = static_cast<int>(100.0 * static_cast<double>(received) / kImageReplyCharacters);
    if (!terminal || percent == lastShown) return;
    lastShown = percent;
    const int bar = percent / 4;
    std::fprintf(stderr, "\r[%-25.*s] %3d%%", bar, "#########################", percent);
  };
  std::vector<uint8_t> image(kImageWidth * kImageHeight);
  uint8_t status = 0, a = 0, b = 0;
  uint32_t number = 0;
  int rc = s.Exchange("image", Request("RequestMobileImage", [&] { return RequestMobileImage(s.Address()); },
                                       [&] {
                                         return GetRequestMobileImage(nullptr, &status, &number, &a, &b,
                                                                      image.data()) == 1;
                                       })
                                   .Read()
                                   .Progress(progress));
  if (terminal) std::fprintf(stderr, "\n");
  if (rc != kOk) return rc;
  if ((rc = StatusOf("image", status)) != kOk) return rc;
  const std::vector<uint8_t> picture =
      png ? PngBytes(image.data(), kImageWidth, kImageHeight) : PgmBytes(image.data(), kImageWidth, kImageHeight);
  if (picture.empty()) return std::fprintf(stderr, "tarvik: image: the PNG could not be compressed\n"), kFile;
  if (std::fwrite(picture.data(), 1, picture.size(), out.Stream()) != picture.size() || !out.Commit()) return kFile;
  std::printf("image %u saved to %s (%dx%d)\n", number, path.c_str(), kImageWidth, kImageHeight);
  return kOk;
}

}  // namespace

void AddImageCommand(CLI::App& app, Commands& commands) {
  auto path = std::make_shared<std::string>();
  auto* image = app.add_subcommand("image", "fetch the reader's 78000-byte image as a PGM or PNG picture");
  image->add_option("file", *path, "the picture to write: NAME.png or NAME.pgm")->required();
  commands.push_back({image, [path](Session& s) { return Image(s, *path); }});
}

}  // namespace cli
