// The SmtpError a call throws, SMTP_OK when it throws none.
#pragma once
#include <functional>

#include "mail/csmtp.h"

inline int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECSmtp& e) {
    return e.GetErrorNum();
  }
  return SMTP_OK;
}
