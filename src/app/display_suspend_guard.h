// Held by a caller that has suspended the display around a system dialog
// (AppHost::SuspendDisplay). The caller resumes the display itself when the
// dialog is over; the guard only makes sure an exception leaving the dialog's
// scope does not leave the game without a display for the rest of the run.
#pragma once

#include <exception>

#include "app/app_host.h"

namespace qel {

class DisplaySuspendGuard {
 public:
  explicit DisplaySuspendGuard(AppHost* host)
      : host_(host), exceptions_(std::uncaught_exceptions()) {}
  ~DisplaySuspendGuard() {
    // More exceptions in flight than at construction: the scope is being left
    // by one, and the caller's own ResumeDisplay will never run.
    if (host_ && std::uncaught_exceptions() > exceptions_) host_->ResumeDisplay();
  }
  DisplaySuspendGuard(const DisplaySuspendGuard&) = delete;
  DisplaySuspendGuard& operator=(const DisplaySuspendGuard&) = delete;

 private:
  AppHost* host_;  // plain: the host outlives every dialog
  int exceptions_;
};

}  // namespace qel
