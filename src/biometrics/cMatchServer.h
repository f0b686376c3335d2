// The biometric service: enrolment, conversions and the identification
// database through the SDK binding of the controller. It opens the SDK
// lazily, on the first call that needs it, through the controller.
#pragma once

namespace tarvik {

class cControlador;

class cMatchServer {
 public:
  explicit cMatchServer(cControlador* controller) : controller_(controller) {}
  cControlador* Controller() const { return controller_; }

 private:
  cControlador* controller_;  // not owned
};

}  // namespace tarvik
