// Subenclosure nickname status and control (0x0F, SES-2): one descriptor,
// for the primary subenclosure, with the enclosure's nickname ("nickname"),
// the same through either SIM.
#include "bytes.h"
#include "ses_pages.h"

namespace kiv::emu {
namespace {
constexpr size_t DESCRIPTOR = 40, NICKNAME_AT = 8, NICKNAME = 32;
}

std::vector<u8> nicknameStatusPage(SesPageContext& s) {
  std::vector<u8> p = sesPage(0x0F, DESCRIPTOR);
  putBe32(&p[4], generationOf(s));
  u8* d = &p[8];
  d[1] = 0;  // subenclosure identifier; status, additional status and language 0
  putText(d + NICKNAME_AT, s.state.value("nickname", ""), NICKNAME);  // blank-padded, as the SIMs answer
  finishSesPage(p);
  return p;
}

// The control page: subenclosure identifier at byte 1, the 32 nickname bytes
// from byte 8; the nickname ends at its first zero byte.
void nicknameControlPage(SesPageContext& s, const u8* page, u32 len) {
  checkGeneration(s, page, len);
  if (len < NICKNAME_AT + NICKNAME) throw parameterListLengthError();
  if (page[1] != 0) throw invalidFieldInParameters();  // only the primary subenclosure
  s.state["nickname"] = pageText(page + NICKNAME_AT, NICKNAME);
}

}  // namespace kiv::emu
