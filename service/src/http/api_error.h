// A request the API refuses: the status and the reason the client reads.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvikd::http {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& reason) : std::runtime_error(reason), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline ApiError BadRequest(const std::string& reason) { return ApiError(400, reason); }
inline ApiError NotFound(const std::string& reason) { return ApiError(404, reason); }
inline ApiError Conflict(const std::string& reason) { return ApiError(409, reason); }

}  // namespace tarvikd::http
