// The live page's files, compiled into the binary from service/web.
#pragma once

#include <cstddef>
#include <vector>

namespace tarvikd::http {

struct WebAsset {
  const char* path;  // "/index.html"
  const char* type;
  const unsigned char* data;
  size_t size;
};

const std::vector<WebAsset>& WebAssets();

}  // namespace tarvikd::http
