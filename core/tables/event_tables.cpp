// Attributes of the system-log events, indexed by event code 0..86. Both text
// editions share them.
#include "core/tables/name_table.h"

// The event's type as the front ends see it: 1 an alert, 0 a notice.
const int g_syslog_type[SYSLOG_EVENT_ROWS] = {
    0, 0, 0, 1, 1, 1, 1, 1, 1, 1,  // 0..9
    0, 1, 1, 1, 1, 1, 1, 0, 1, 1,  // 10..19
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20..29
    1, 0, 1, 0, 0, 1, 1, 1, 1, 1,  // 30..39
    1, 1, 1, 1, 1, 1, 1, 0, 0, 0,  // 40..49
    0, 0, 0, 0, 0, 1, 1, 1, 1, 1,  // 50..59
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 60..69
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 70..79
    1, 1, 1, 1, 1, 0, 0,           // 80..86
};

// How the parameter byte of a record is rendered and adjusted (see syslog.cpp).
const int g_syslog_arg_kind[SYSLOG_EVENT_ROWS] = {
    -3, -5, -5,  0,  1,  0,  1,  0,  1, -1,  // 0..9
    -2,  0,  1,  0,  1,  0,  1, -5, -5,  0,  // 10..19
     1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  // 20..29
     1, -2, -4, -3, -3, -4, -4, -3, -5, -1,  // 30..39
    -3, -1, -1, -1, -1, -1, -3, -5, -5, -5,  // 40..49
    -5, -5, -5, -6, -6, -1, -1, -1, -1, -1,  // 50..59
    -1, -1,  0,  1,  0,  1,  0,  1,  0,  1,  // 60..69
     0,  1,  0,  1, -7, -7, -8, -8, -1, -1,  // 70..79
    -5, -9, -9, -10, -10, -5, -5,            // 80..86
};

// FruType of the unit the event concerns: 0 system and enclosure, 1 SIM,
// 2 disk, 3 fan, 4 power supply, -1 none.
const int g_syslog_unit_type[SYSLOG_EVENT_ROWS] = {
    -1,  0,  0,  1,  1,  3,  3,  4,  4,  2,  // 0..9
    -1,  1,  1,  3,  3,  4,  4,  0,  0,  4,  // 10..19
     4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  // 20..29
     4, -1,  1,  1,  1,  1,  1,  1,  0,  2,  // 30..39
     1, -1, -1, -1, -1, -1,  1,  0,  0,  0,  // 40..49
     0,  0,  0,  2,  2, -1,  3,  3,  4,  4,  // 50..59
     2,  2,  4,  4,  4,  4,  4,  4,  4,  4,  // 60..69
     4,  4,  4,  4,  1,  1, -1, -1, -1, -1,  // 70..79
    -1,  1,  1,  1,  1,  0, -1,              // 80..86
};
