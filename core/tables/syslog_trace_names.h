// The names of the system log's trace and parameter-list records (codes
// 224..255, entry = code - 224), the one list both text editions render:
// the English edition shows each name as it stands, the key edition the
// same name between percent signs. X(name) is applied to each in order.
#pragma once

#define KIV_SYSLOG_TRACE_NAMES(X) \
  X(SYSLOG_EMA_TRACE) /* 224 */ \
  X(SYSLOG_SES_DIAG_TRACE) /* 225 */ \
  X(SYSLOG_IPC_TRACE) /* 226 */ \
  X(SYSLOG_IIC_TRACE) /* 227 */ \
  X(SYSLOG_CLI_TRACE) /* 228 */ \
  X(SYSLOG_DIAG_TRACE) /* 229 */ \
  X(SYSLOG_SES_SCSI_TRACE) /* 230 */ \
  X(SYSLOG_ZONING_TRACE) /* 231 */ \
  X(SYSLOG_UNDEFINED_TRACE_E8) /* 232 */ \
  X(SYSLOG_UNDEFINED_TRACE_E9) /* 233 */ \
  X(SYSLOG_UNDEFINED_TRACE_EA) /* 234 */ \
  X(SYSLOG_UNDEFINED_TRACE_EB) /* 235 */ \
  X(SYSLOG_UNDEFINED_TRACE_EC) /* 236 */ \
  X(SYSLOG_UNDEFINED_TRACE_ED) /* 237 */ \
  X(SYSLOG_UNDEFINED_TRACE_EE) /* 238 */ \
  X(SYSLOG_Others) /* 239 */ \
  X(SYSLOG_PARAMETER_LIST_00) /* 240 */ \
  X(SYSLOG_PARAMETER_LIST_01) /* 241 */ \
  X(SYSLOG_PARAMETER_LIST_02) /* 242 */ \
  X(SYSLOG_PARAMETER_LIST_03) /* 243 */ \
  X(SYSLOG_PARAMETER_LIST_04) /* 244 */ \
  X(SYSLOG_PARAMETER_LIST_05) /* 245 */ \
  X(SYSLOG_PARAMETER_LIST_06) /* 246 */ \
  X(SYSLOG_PARAMETER_LIST_07) /* 247 */ \
  X(SYSLOG_PARAMETER_LIST_08) /* 248 */ \
  X(SYSLOG_PARAMETER_LIST_09) /* 249 */ \
  X(SYSLOG_PARAMETER_LIST_0A) /* 250 */ \
  X(SYSLOG_PARAMETER_LIST_0B) /* 251 */ \
  X(SYSLOG_PARAMETER_LIST_0C) /* 252 */ \
  X(SYSLOG_PARAMETER_LIST_0D) /* 253 */ \
  X(SYSLOG_PARAMETER_LIST_0E) /* 254 */ \
  X(SYSLOG_PARAMETER_LIST_0F) /* 255 */

#include "core/tables/name_table.h"

#define KIV_SYSLOG_TRACE_ONE(name) +1
static_assert(0 KIV_SYSLOG_TRACE_NAMES(KIV_SYSLOG_TRACE_ONE) == SYSLOG_TRACE_NAMES,
              "one trace name per code 224..255");
#undef KIV_SYSLOG_TRACE_ONE
