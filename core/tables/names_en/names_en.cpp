// English edition of the name, event and decoration tables, for the console
// and dialog programs. Texts stand as the enclosures have always been shown,
// spelling included. A "%s" (or "%d") in an event or advice text is
// where the source of the event goes; it is substituted, never used as a
// printf format (substituteSyslogSource).
#include "core/tables/name_table.h"
#include "core/tables/syslog_trace_names.h"

namespace {
// The advice of a failed or timed-out SIM.
const char kSupportAdvice[] = "Please contact your system support for service.";
}  // namespace

// Name id n reads entry n: ids 0..111 are single words and labels, and event code c reads id 112 +
// c, so event 9 reads id 121, "Disk %s has been removed.". Every id is shared with the key
// edition, so an entry is never inserted or removed here alone: doing so shifts every later id,
// the NAME_ID_ constants and the event base in both editions at once. Events 0 and 86 are empty
// strings, while id 38 is a single space, not empty. With fewer than 199 initializers the trailing
// entries would be null pointers, and more than 199 does not compile.
const char* const g_name_table[NAME_TABLE_SIZE] = {
    "AC DC Fail",  // 0
    "AC Power Fail",  // 1
    "ALPA",  // 2
    "Bypass",  // 3
    "Capacity",  // 4
    "close",  // 5
    "Critical",  // 6
    "Date",  // 7
    "DC Power Fail",  // 8
    "Disable",  // 9
    "Disk",  // 10
    "SAS",  // 11
    "SATA",  // 12
    "Warning",  // 13
    "(C)",  // 14
    "Enable",  // 15
    "Enclosure ID",  // 16
    "Event Log",  // 17
    "Failed",  // 18
    "Fan",  // 19
    "FC port 1",  // 20
    "FC port 2",  // 21
    "Firmware Update",  // 22
    "Firmware Download",  // 23
    "Host Port",  // 24
    "Locator LED Off",  // 25
    "Locator LED On",  // 26
    "JBOD LED Off",  // 27
    "JBOD LED On",  // 28
    "Invalid String",  // 29
    "JBOD",  // 30
    "Left",  // 31
    "mV",  // 32
    "NA",  // 33
    "Name",  // 34
    "Access Denied",  // 35
    "Node WWN",  // 36
    "Normal",  // 37
    " ",  // 38
    "open",  // 39
    "Part No",  // 40
    "Port WWN",  // 41
    "Power Supply",  // 42
    "Power Supply 0",  // 43
    "Power Supply 1",  // 44
    "System Fan",  // 45
    "Power supply Fan",  // 46
    "Product Name",  // 47
    "Product Firmware Version",  // 48
    "Ps",  // 49
    "Remove",  // 50
    "Right",  // 51
    "RPM",  // 52
    "SAS Address",  // 53
    "1.5G",  // 54
    "3G",  // 55
    "6G",  // 56
    "SCSI Mode",  // 57
    "SES",  // 58
    "Serial No",  // 59
    "Shutdown",  // 60
    "SIM",  // 61
    "Position",  // 62
    "Speed",  // 63
    "Status",  // 64
    "BP12 Temperature",  // 65
    "BP24-1 Temperature",  // 66
    "BP24-2 Temperature",  // 67
    "FP Temperature",  // 68
    "SPS Temperature 1",  // 69
    "SPS Temperature 2",  // 70
    "SIM Temperature",  // 71
    "ISIM-1 Temperature",  // 72
    "ISIM-2 Temperature",  // 73
    "Over Temperature Failed",  // 74
    "Over Temperature Warnning",  // 75
    "Under Temperature Failed",  // 76
    "Under Temperature Warnning",  // 77
    "Type",  // 78
    "Uninstalled",  // 79
    "Vendor",  // 80
    "Voltage (2.5V)",  // 81
    "Voltage (3.3V)",  // 82
    "Voltage (5V)",  // 83
    "Voltage (12V)",  // 84
    "BP12 Voltage (3.3V)",  // 85
    "BP12 Voltage (5V)",  // 86
    "BP12 Voltage (12V)",  // 87
    "BP24-1 Voltage (3.3V)",  // 88
    "BP24-1 Voltage (5V)",  // 89
    "BP24-1 Voltage (12V)",  // 90
    "BP24-2 Voltage (3.3V)",  // 91
    "BP24-2 Voltage (5V)",  // 92
    "BP24-2 Voltage (12V)",  // 93
    "Voltage (1V)",  // 94
    "Voltage (1.8V)",  // 95
    "Voltage (1.2V)",  // 96
    "SAS Connector 1",  // 97
    "SAS Connector 2",  // 98
    "SAS Connector 3",  // 99
    "SAS Connector 4",  // 100
    "Configure SSH Server",  // 101
    "Over Voltage Critical",  // 102
    "Over Voltage Warnning",  // 103
    "Under Voltage Critical",  // 104
    "Under Voltage Warnning",  // 105
    "ISIM-1 Serial No",  // 106
    "ISIM-1 Part No",  // 107
    "ISIM-1 Firmware Version",  // 108
    "ISIM-2 Serial No",  // 109
    "ISIM-2 Part No",  // 110
    "ISIM-2 Firmware Version",  // 111
    "",  // 112: event 0
    "Power on and boot up controller.",  // 113: event 1
    "Graceful shutdown.",  // 114: event 2
    "SIM 0 has failed.",  // 115: event 3
    "SIM 1 has failed",  // 116: event 4
    "Fan 0 is removed.",  // 117: event 5
    "Fan 1 is removed.",  // 118: event 6
    "Power supply 0 is removed.",  // 119: event 7
    "Power supply 1 is removed.",  // 120: event 8
    "Disk %s has been removed.",  // 121: event 9
    "SAS port %s has failed.",  // 122: event 10
    "SIM 0 is no longer disabled.",  // 123: event 11
    "SIM 1 is no longer disabled.",  // 124: event 12
    "Fan 0 is no longer disabled.",  // 125: event 13
    "Fan 1 is no longer disabled.",  // 126: event 14
    "Power supply 0 is no longer removed.",  // 127: event 15
    "Power supply 1 is no longer removed.",  // 128: event 16
    "Front panel button is pressed to mute buzzer.",  // 129: event 17
    "PHY error count exceeds threshold value.",  // 130: event 18
    "Power supply 0 is now receiving input power.",  // 131: event 19
    "Power supply 1 is now receiving input power.",  // 132: event 20
    "Power supply 0 is not receiving input power.",  // 133: event 21
    "Power supply 1 is not receiving input power.",  // 134: event 22
    "Power supply 0 is now receiving input power.",  // 135: event 23
    "Power supply 1 is now receiving input power.",  // 136: event 24
    "Power supply 0 is not receiving input power.",  // 137: event 25
    "Power supply 1 is not receiving input power.",  // 138: event 26
    "Power supply 0 is removed.",  // 139: event 27
    "Power supply 1 is removed.",  // 140: event 28
    "Power supply 0 is no longer removed.",  // 141: event 29
    "Power supply 1 is no longer removed.",  // 142: event 30
    "SAS port %s is no longer failed.",  // 143: event 31
    "SIM %s is disabled due to heartbeat timeout.",  // 144: event 32
    "Completed and passed diagnostic test.",  // 145: event 33
    "Completed and failed diagnostic test.",  // 146: event 34
    "SIM %s is removed.",  // 147: event 35
    "SIM %s is no longer removed.",  // 148: event 36
    "SIM %s has encountered a bus failure.",  // 149: event 37
    "System is back to normal state.",  // 150: event 38
    "Disk %s is no longer removed.",  // 151: event 39
    "Two SIM firmware versions are different.",  // 152: event 40
    "Fan %s has failed.",  // 153: event 41
    "Nominal temperature exceeded indicated on sensor %s.",  // 154: event 42
    "Maximum temperature exceeded indicated on sensor %s.",  // 155: event 43
    "Nominal voltage exceeded indicated on sensor %s.",  // 156: event 44
    "Maximum voltage exceeded indicated on sensor %s.",  // 157: event 45
    "Firmware Update finish and wait to reboot.",  // 158: event 46
    "SYSLOG_SYSTEM_WATCHDOG_RESET",  // 159: event 47
    "SYSLOG_WDT_IGNORE_TIMEOUT",  // 160: event 48
    "SYSLOG_FAIL_BP",  // 161: event 49
    "SYSLOG_STATUS_FAIL_SIM_IGNORE",  // 162: event 50
    "SYSLOG_BOOTUP_TIMEOUT",  // 163: event 51
    "SYSLOG_IPC_PEER_CHECK_COUNT",  // 164: event 52
    "SAS Port %s is link up.",  // 165: event 53
    "SAS Port %s was link down.",  // 166: event 54
    "FAN %s has failed.",  // 167: event 55
    "FAN %s was removed.",  // 168: event 56
    "FAN %s is present.",  // 169: event 57
    "SPS %s was removed.",  // 170: event 58
    "SPS %s is present.",  // 171: event 59
    "DISK %s was removed.",  // 172: event 60
    "DISK %s is installed.",  // 173: event 61
    "SPS 0 DC is recovered.",  // 174: event 62
    "SPS 1 DC is recovered.",  // 175: event 63
    "SPS 0 DC failed.",  // 176: event 64
    "SPS 1 DC failed.",  // 177: event 65
    "SPS 0 AC OK.",  // 178: event 66
    "SPS 1 AC OK.",  // 179: event 67
    "SPS 0 AC Not OK.",  // 180: event 68
    "SPS 1 AC Not OK.",  // 181: event 69
    "SPS 0 Fail.",  // 182: event 70
    "SPS 1 Fail.",  // 183: event 71
    "SPS 0 OK.",  // 184: event 72
    "SPS 1 OK.",  // 185: event 73
    "%s was removed.",  // 186: event 74
    "%s is installed.",  // 187: event 75
    "TMP %s under low warning temperature.",  // 188: event 76
    "SPS %s under low warning temperature.",  // 189: event 77
    "VOLT %s under low warning voltage.",  // 190: event 78
    "VOLT %s under low critical voltage.",  // 191: event 79
    "Sync RTC from Master.",  // 192: event 80
    "EXPANDER %s is installed.",  // 193: event 81
    "EXPANDER %s is removed.",  // 194: event 82
    "IPC REQUEST CHECKSUM ERROR (SIM -> ISIM-%d).",  // 195: event 83
    "IPC RESPONSE CHECKSUM ERROR (ISIM-%d -> SIM).",  // 196: event 84
    "System graceful shutdown (temperature is over highest critical limit)",  // 197: event 85
    "",  // 198: event 86
};

// Indexed by event code directly, not by 112 + code as the event texts are, so event 10 reads
// entry 10 here and id 122 in the name table. No entry is null; an event without advice holds "",
// and that empty string is the only mark of it. Events 3, 4 and 32 point at the one kSupportAdvice
// array, so they always show the same words. Rows 10 and 37 carry source markers, row 37 two of
// them. Texts repeat between rows, for instance rows 21 and 64, so a change to one row leaves its
// twin as it was. Fewer than 87 initializers would leave null pointers at the end.
const char* const g_syslog_action[SYSLOG_EVENT_ROWS] = {
    "",  // 0
    "",  // 1
    "",  // 2
    kSupportAdvice,  // 3
    kSupportAdvice,  // 4
    "System is in degraded mode. Please re-install Fan0 in 15 minutes to ensure system health.",  // 5
    "System is in degraded mode. Please re-install Fan1 in 15 minutes to ensure system health.",  // 6
    "System is in degraded mode. Please re-install Power supply 0 to ensure high degree of fault tolerance.",  // 7
    "System is in degraded mode. Please re-install Power supply 1 to ensure high degree of fault tolerance.",  // 8
    "",  // 9
    "Please check connectivity of SAS port %s.",  // 10
    "",  // 11
    "",  // 12
    "",  // 13
    "",  // 14
    "",  // 15
    "",  // 16
    "",  // 17
    "The connection of HDD slot or SAS port is unstable. Please check disk status and cable connectivity.",  // 18
    "",  // 19
    "",  // 20
    "Please check the connectivity between power cord and power supply 0.",  // 21
    "Please check the connectivity between power cord and power supply 1.",  // 22
    "",  // 23
    "",  // 24
    "ACTION=Please check the connectivity between power cord and power supply 0",  // 25
    "ACTION=Please check the connectivity between power cord and power supply 1",  // 26
    "System is in degraded mode. Please re-install Power supply 0 to ensure high degree of fault tolerance.",  // 27
    "System is in degraded mode. Please re-install Power supply 1 to ensure high degree of fault tolerance.",  // 28
    "",  // 29
    "",  // 30
    "",  // 31
    kSupportAdvice,  // 32
    "",  // 33
    "",  // 34
    "",  // 35
    "",  // 36
    "Hardware error occured in SIM %s. Please replace SIM%s with a new one immediately.",  // 37
    "",  // 38
    "",  // 39
    "Please update the same firmware of both SIM.",  // 40
    "",  // 41
    "",  // 42
    "",  // 43
    "",  // 44
    "",  // 45
    "",  // 46
    "",  // 47
    "",  // 48
    "",  // 49
    "",  // 50
    "",  // 51
    "",  // 52
    "",  // 53
    "",  // 54
    "",  // 55
    "",  // 56
    "",  // 57
    "",  // 58
    "",  // 59
    "",  // 60
    "",  // 61
    "",  // 62
    "",  // 63
    "Please check the connectivity between power cord and power supply 0.",  // 64
    "Please check the connectivity between power cord and power supply 1.",  // 65
    "",  // 66
    "",  // 67
    "ACTION=Please check the connectivity between power cord and power supply 0",  // 68
    "ACTION=Please check the connectivity between power cord and power supply 1",  // 69
    "System is in degraded mode. Please re-install Power supply 0 to ensure high degree of fault tolerance.",  // 70
    "System is in degraded mode. Please re-install Power supply 1 to ensure high degree of fault tolerance.",  // 71
    "",  // 72
    "",  // 73
    "",  // 74
    "",  // 75
    "",  // 76
    "",  // 77
    "",  // 78
    "",  // 79
    "",  // 80
    "",  // 81
    "",  // 82
    "",  // 83
    "",  // 84
    "",  // 85
    "",  // 86
};

// An X-macro helper: KIV_SYSLOG_TRACE_NAMES applies it to each trace name in turn, and the #
// operator turns the bare name into a string literal followed by a comma, so a name FOO becomes
// "FOO",. Because the names come from that one list and are not written out here, this table and
// the key edition's always stay in the same order. The #undef after the table keeps the helper
// name from reaching later code in this file.
#define KIV_TRACE_TEXT(name) #name,
// Entry i names the trace or parameter-list record with code 224 + i, so code 224 reads entry 0,
// code 230 entry 6 and code 255 entry 31. The list must yield at most 32 names or the initializer
// does not compile; if it yields fewer, the trailing entries are null pointers. The code offset is
// not stored in the table, so a reader subtracts SYSLOG_TRACE_FIRST before indexing.
const char* const g_syslog_trace_name[SYSLOG_TRACE_NAMES] = {KIV_SYSLOG_TRACE_NAMES(KIV_TRACE_TEXT)};
#undef KIV_TRACE_TEXT

const char* const g_status_decoration[STATUS_DECORATION_SIZE] = {
    "",  // 0
    "",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "",  // 5
    "",  // 6
    "",  // 7
    "",  // 8
    "",  // 9
    "",  // 10
    "",  // 11
    "",  // 12
    "",  // 13
    "",  // 14
    "(Uninstalled)",  // 15
    "(Uninstalled)",  // 16
    "(Uninstalled)",  // 17
    "(Uninstalled)",  // 18
    "(Uninstalled)",  // 19
    "(Uninstalled)",  // 20
    "(Uninstalled)",  // 21
    "(Uninstalled)",  // 22
    "(Alarm)",  // 23
    "(Alarm)",  // 24
    "(Alarm)",  // 25
    "(Alarm)",  // 26
    "(Alarm)",  // 27
    "(Alarm)",  // 28
    "(Alarm)",  // 29
    "(Alarm)",  // 30
    "(Failed)",  // 31
    "(Failed)",  // 32
    "(Failed)",  // 33
    "(Failed)",  // 34
    "(Failed)",  // 35
    "(Failed)",  // 36
    "(Failed)",  // 37
    "(Failed)",  // 38
    "(Critical)",  // 39
    "(Critical)",  // 40
    "(Critical)",  // 41
    "(Critical)",  // 42
    "(Critical)",  // 43
    "(Critical)",  // 44
    "(Critical)",  // 45
    "(Critical)",  // 46
    "",  // 47
    "(Uninstalled)",  // 48
    "(Alarm)",  // 49
    "(Failed)",  // 50
    "(Critical)",  // 51
    "(Access Denied)",  // 52
    "",  // 53
    "(Uninstalled)",  // 54
    "(Alarm)",  // 55
    "(Disabled)",  // 56
    "(Critical)",  // 57
    "(Access Denied)",  // 58
    "",  // 59
    "(Uninstalled)",  // 60
    "(Alarm)",  // 61
    "(Failed)",  // 62
    "(Critical)",  // 63
    "(Access Denied)",  // 64
    "",  // 65
    "(Uninstalled)",  // 66
    "(Alarm)",  // 67
    "(Failed)",  // 68
    "(Critical)",  // 69
    "(Access Denied)",  // 70
    "",  // 71
    "(Uninstalled)",  // 72
    "(Alarm)",  // 73
    "(Failed)",  // 74
    "(Critical)",  // 75
    "",  // 76
};
