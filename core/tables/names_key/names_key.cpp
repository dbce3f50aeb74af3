// Key edition of the name, event and decoration tables, for the Java
// library: every name is a NameKey between two percent signs that the Java
// program turns into its own display text, and every decoration is the
// relative path of an image file that it loads.
#include "core/tables/name_table.h"
#include "core/tables/syslog_trace_names.h"

// Same 199 slots as the English table, with id n holding the key that stands for English id n;
// event code 42 reads id 112 + 42 = 154, "%SYSLOG_TEMP_WARN%". Each key is an upper-case word
// between two percent signs. Where the English text is empty or blank the key is not: id 38 holds
// "%NULL%", event 0 "%SYSLOG_NONE%" and event 86 "%SYSLOG_EVENT_MAX%". Adding or moving a key
// shifts every later id and the NAME_ID_ constants, so a new name goes into both editions at the
// same index.
const char* const g_name_table[NAME_TABLE_SIZE] = {
    "%AC_DC_FAIL%",  // 0
    "%AC_POWER_FAIL%",  // 1
    "%ALPA%",  // 2
    "%BYPASS%",  // 3
    "%CAPACITY%",  // 4
    "%CLOSE%",  // 5
    "%CRITICAL%",  // 6
    "%DATE_TIME%",  // 7
    "%DC_POWER_FAIL%",  // 8
    "%DISABLE%",  // 9
    "%DISK%",  // 10
    "%DISK_TYPE_SAS%",  // 11
    "%DISK_TYPE_SATA%",  // 12
    "%DEGRADE%",  // 13
    "%DEGREE_C%",  // 14
    "%ENABLE%",  // 15
    "%ENC_ID%",  // 16
    "%EVENT_LOG%",  // 17
    "%FAILED%",  // 18
    "%FAN%",  // 19
    "%FC_PORT1%",  // 20
    "%FC_PORT2%",  // 21
    "%FW_DOWNLOAD%",  // 22
    "%FW_UPLOAD%",  // 23
    "%HOST_PORT%",  // 24
    "%IDENT_OFF%",  // 25
    "%IDENT_ON%",  // 26
    "%JBOD_IDENT_OFF%",  // 27
    "%JBOD_IDENT_ON%",  // 28
    "%INVALID_STR%",  // 29
    "%JBOD%",  // 30
    "%LEFT%",  // 31
    "%MINIVOL%",  // 32
    "%NA%",  // 33
    "%NAME%",  // 34
    "%NO_ACCESS_ALLOWED%",  // 35
    "%NODE_WWN%",  // 36
    "%NORMAL%",  // 37
    "%NULL%",  // 38
    "%OPEN%",  // 39
    "%PARTNO%",  // 40
    "%PORT_WWN%",  // 41
    "%POWER_SUPPLY%",  // 42
    "%POWER_SUPPLY_0%",  // 43
    "%POWER_SUPPLY_1%",  // 44
    "%SYSTEM_FAN%",  // 45
    "%POWER_SUPPLY_FAN%",  // 46
    "%PRODUCT_NAME%",  // 47
    "%PRODUCT_REV%",  // 48
    "%PS%",  // 49
    "%REMOVE%",  // 50
    "%RIGHT%",  // 51
    "%RPM%",  // 52
    "%SAS_ADDR%",  // 53
    "%SAS_PHY_SPEED_1_5G%",  // 54
    "%SAS_PHY_SPEED_3G%",  // 55
    "%SAS_PHY_SPEED_6G%",  // 56
    "%SCSI_MODE%",  // 57
    "%SES%",  // 58
    "%SERIALNO%",  // 59
    "%SHUTDOWN%",  // 60
    "%SIM%",  // 61
    "%POSITION%",  // 62
    "%SPEED%",  // 63
    "%STATUS%",  // 64
    "%TEMP1%",  // 65
    "%TEMP2%",  // 66
    "%TEMP3%",  // 67
    "%TEMP4%",  // 68
    "%TEMP5%",  // 69
    "%TEMP6%",  // 70
    "%TEMP7%",  // 71
    "%TEMP8%",  // 72
    "%TEMP9%",  // 73
    "%TEMPERR_OTF%",  // 74
    "%TEMPERR_OTW%",  // 75
    "%TEMPERR_UTF%",  // 76
    "%TEMPERR_UTW%",  // 77
    "%TYPE%",  // 78
    "%UNINSTALLED%",  // 79
    "%VENDOR_ID%",  // 80
    "%VOL2_5%",  // 81
    "%VOL3_3%",  // 82
    "%VOL5%",  // 83
    "%VOL12%",  // 84
    "%BP12_VOL3_3%",  // 85
    "%BP12_VOL5%",  // 86
    "%BP12_VOL12%",  // 87
    "%BP24_1_VOL3_3%",  // 88
    "%BP24_1_VOL5%",  // 89
    "%BP24_1_VOL12%",  // 90
    "%BP24_2_VOL3_3%",  // 91
    "%BP24_2_VOL5%",  // 92
    "%BP24_2_VOL12%",  // 93
    "%VOL1%",  // 94
    "%VOL1_8%",  // 95
    "%VOL1_2%",  // 96
    "%SAS_CONNECTOR1%",  // 97
    "%SAS_CONNECTOR2%",  // 98
    "%SAS_CONNECTOR3%",  // 99
    "%SAS_CONNECTOR4%",  // 100
    "%SSHD_CONFIG%",  // 101
    "%VOLERR_OVC%",  // 102
    "%VOLERR_OVW%",  // 103
    "%VOLERR_UVC%",  // 104
    "%VOLERR_UVW%",  // 105
    "%ISM1_SERIALNO%",  // 106
    "%ISM1_PARTNO%",  // 107
    "%ISM1_PRODUCT_REV%",  // 108
    "%ISM2_SERIALNO%",  // 109
    "%ISM2_PARTNO%",  // 110
    "%ISM2_PRODUCT_REV%",  // 111
    "%SYSLOG_NONE%",  // 112: event 0
    "%SYSLOG_SYSTEM_POWER_ON%",  // 113: event 1
    "%SYSLOG_SYSTEM_POWER_OFF%",  // 114: event 2
    "%SYSLOG_PLUGOUT_SIM0%",  // 115: event 3
    "%SYSLOG_PLUGOUT_SIM1%",  // 116: event 4
    "%SYSLOG_PLUGOUT_FAN0%",  // 117: event 5
    "%SYSLOG_PLUGOUT_FAN1%",  // 118: event 6
    "%SYSLOG_PLUGOUT_SPS0%",  // 119: event 7
    "%SYSLOG_PLUGOUT_SPS1%",  // 120: event 8
    "%SYSLOG_PLUGOUT_DISK%",  // 121: event 9
    "%SYSLOG_PLUGOUT_PORT%",  // 122: event 10
    "%SYSLOG_PLUGIN_SIM0%",  // 123: event 11
    "%SYSLOG_PLUGIN_SIM1%",  // 124: event 12
    "%SYSLOG_PLUGIN_FAN0%",  // 125: event 13
    "%SYSLOG_PLUGIN_FAN1%",  // 126: event 14
    "%SYSLOG_PLUGIN_SPS0%",  // 127: event 15
    "%SYSLOG_PLUGIN_SPS1%",  // 128: event 16
    "%SYSLOG_POWER_BTN%",  // 129: event 17
    "%SYSLOG_PHY_ERR_CNT%",  // 130: event 18
    "%SYSLOG_PWROK_SPS0%",  // 131: event 19
    "%SYSLOG_PWROK_SPS1%",  // 132: event 20
    "%SYSLOG_NOT_PWROK_SPS0%",  // 133: event 21
    "%SYSLOG_NOT_PWROK_SPS1%",  // 134: event 22
    "%SYSLOG_ACOK_SPS0%",  // 135: event 23
    "%SYSLOG_ACOK_SPS1%",  // 136: event 24
    "%SYSLOG_NOT_ACOK_SPS0%",  // 137: event 25
    "%SYSLOG_NOT_ACOK_SPS1%",  // 138: event 26
    "%SYSLOG_FAIL_SPS0%",  // 139: event 27
    "%SYSLOG_FAIL_SPS1%",  // 140: event 28
    "%SYSLOG_OK_SPS0%",  // 141: event 29
    "%SYSLOG_OK_SPS1%",  // 142: event 30
    "%SYSLOG_PLUGIN_PORT%",  // 143: event 31
    "%SYSLOG_WDT_TIMEOUT%",  // 144: event 32
    "%SYSLOG_DIAG_PASS%",  // 145: event 33
    "%SYSLOG_DIAG_FAIL%",  // 146: event 34
    "%SYSLOG_PLUGOUT_SIM%",  // 147: event 35
    "%SYSLOG_PLUGIN_SIM%",  // 148: event 36
    "%SYSLOG_FAIL_I2C%",  // 149: event 37
    "%SYSLOG_SYSTEM_HEALTHY%",  // 150: event 38
    "%SYSLOG_PLUGIN_DISK%",  // 151: event 39
    "%SYSLOG_FW_DIFF%",  // 152: event 40
    "%SYSLOG_FAIL_FAN%",  // 153: event 41
    "%SYSLOG_TEMP_WARN%",  // 154: event 42
    "%SYSLOG_TEMP_CRIT%",  // 155: event 43
    "%SYSLOG_VOLT_WARN%",  // 156: event 44
    "%SYSLOG_VOLT_CRIT%",  // 157: event 45
    "%SYSLOG_FW_UPDATE%",  // 158: event 46
    "%SYSLOG_SYSTEM_WATCHDOG_RESET%",  // 159: event 47
    "%SYSLOG_WDT_IGNORE_TIMEOUT%",  // 160: event 48
    "%SYSLOG_FAIL_BP%",  // 161: event 49
    "%SYSLOG_STATUS_FAIL_SIM_IGNORE%",  // 162: event 50
    "%SYSLOG_BOOTUP_TIMEOUT%",  // 163: event 51
    "%SYSLOG_IPC_PEER_CHECK_COUNT%",  // 164: event 52
    "%SYSLOG_PLV_PLUGIN_PORT%",  // 165: event 53
    "%SYSLOG_PLV_PLUGOUT_PORT%",  // 166: event 54
    "%SYSLOG_PLV_FAIL_FAN%",  // 167: event 55
    "%SYSLOG_PLV_PLUGOUT_FAN%",  // 168: event 56
    "%SYSLOG_PLV_PLUGIN_FAN%",  // 169: event 57
    "%SYSLOG_PLV_PLUGOUT_SPS%",  // 170: event 58
    "%SYSLOG_PLV_PLUGIN_SPS%",  // 171: event 59
    "%SYSLOG_PLV_PLUGOUT_DISK%",  // 172: event 60
    "%SYSLOG_PLV_PLUGIN_DISK%",  // 173: event 61
    "%SYSLOG_PLV_PWROK_SPS0%",  // 174: event 62
    "%SYSLOG_PLV_PWROK_SPS1%",  // 175: event 63
    "%SYSLOG_PLV_NOT_PWROK_SPS0%",  // 176: event 64
    "%SYSLOG_PLV_NOT_PWROK_SPS1%",  // 177: event 65
    "%SYSLOG_PLV_ACOK_SPS0%",  // 178: event 66
    "%SYSLOG_PLV_ACOK_SPS1%",  // 179: event 67
    "%SYSLOG_PLV_NOT_ACOK_SPS0%",  // 180: event 68
    "%SYSLOG_PLV_NOT_ACOK_SPS1%",  // 181: event 69
    "%SYSLOG_PLV_FAIL_SPS0%",  // 182: event 70
    "%SYSLOG_PLV_FAIL_SPS1%",  // 183: event 71
    "%SYSLOG_PLV_OK_SPS0%",  // 184: event 72
    "%SYSLOG_PLV_OK_SPS1%",  // 185: event 73
    "%SYSLOG_PLV_PLUGOUT_SIM%",  // 186: event 74
    "%SYSLOG_PLV_PLUGIN_SIM%",  // 187: event 75
    "%SYSLOG_SES_TEMP_UNDER_WARN%",  // 188: event 76
    "%SYSLOG_SES_TEMP_UNDER_CRIT%",  // 189: event 77
    "%SYSLOG_SES_VOLT_UNDER_WARN%",  // 190: event 78
    "%SYSLOG_SES_VOLT_UNDER_CRIT%",  // 191: event 79
    "%SYSLOG_SYNC_RTC%",  // 192: event 80
    "%SYSLOG_PLUGIN_EXPANDER%",  // 193: event 81
    "%SYSLOG_PLUGOUT_EXPANDER%",  // 194: event 82
    "%SYSLOG_IPC_REQUEST_CHECKSUM_ERROR%",  // 195: event 83
    "%SYSLOG_IPC_RESPONSE_CHECKSUM_ERROR%",  // 196: event 84
    "%SYSLOG_SYSTEM_OVERHEAT_POWER_OFF%",  // 197: event 85
    "%SYSLOG_EVENT_MAX%",  // 198: event 86
};

// Indexed by event code, like the English advice table. No entry is empty: where the English
// edition has "", this one holds "%NULL%", the same key as name id 38, so a test for an empty
// string never succeeds on this table. A key can serve more than one code; rows 21 and 64, for
// example, both hold "%SYSLOG_NOT_PWROK_SPS0_ACTION%". The keys carry no source markers, unlike
// English rows 10 and 37. Fewer than 87 initializers would leave null pointers at the end.
const char* const g_syslog_action[SYSLOG_EVENT_ROWS] = {
    "%NULL%",  // 0
    "%NULL%",  // 1
    "%NULL%",  // 2
    "%SYSLOG_PLUGOUT_SIM0_ACTION%",  // 3
    "%SYSLOG_PLUGOUT_SIM1_ACTION%",  // 4
    "%SYSLOG_PLUGOUT_FAN0_ACTION%",  // 5
    "%SYSLOG_PLUGOUT_FAN1_ACTION%",  // 6
    "%SYSLOG_PLUGOUT_SPS0_ACTION%",  // 7
    "%SYSLOG_PLUGOUT_SPS1_ACTION%",  // 8
    "%NULL%",  // 9
    "%SYSLOG_PLUGOUT_PORT_ACTION%",  // 10
    "%NULL%",  // 11
    "%NULL%",  // 12
    "%NULL%",  // 13
    "%NULL%",  // 14
    "%NULL%",  // 15
    "%NULL%",  // 16
    "%NULL%",  // 17
    "%SYSLOG_PHY_ERR_CNT_ACTION%",  // 18
    "%NULL%",  // 19
    "%NULL%",  // 20
    "%SYSLOG_NOT_PWROK_SPS0_ACTION%",  // 21
    "%SYSLOG_NOT_PWROK_SPS1_ACTION%",  // 22
    "%NULL%",  // 23
    "%NULL%",  // 24
    "%SYSLOG_NOT_ACOK_SPS0_ACTION%",  // 25
    "%SYSLOG_NOT_ACOK_SPS1_ACTION%",  // 26
    "%SYSLOG_FAIL_SPS0_ACTION%",  // 27
    "%SYSLOG_FAIL_SPS0_ACTION%",  // 28
    "%NULL%",  // 29
    "%NULL%",  // 30
    "%NULL%",  // 31
    "%SYSLOG_WDT_TIMEOUT_ACTION%",  // 32
    "%NULL%",  // 33
    "%NULL%",  // 34
    "%NULL%",  // 35
    "%NULL%",  // 36
    "%SYSLOG_FAIL_I2C_ACTION%",  // 37
    "%NULL%",  // 38
    "%NULL%",  // 39
    "%NULL%",  // 40
    "%NULL%",  // 41
    "%NULL%",  // 42
    "%NULL%",  // 43
    "%NULL%",  // 44
    "%NULL%",  // 45
    "%NULL%",  // 46
    "%NULL%",  // 47
    "%NULL%",  // 48
    "%NULL%",  // 49
    "%NULL%",  // 50
    "%NULL%",  // 51
    "%NULL%",  // 52
    "%NULL%",  // 53
    "%NULL%",  // 54
    "%NULL%",  // 55
    "%NULL%",  // 56
    "%NULL%",  // 57
    "%NULL%",  // 58
    "%NULL%",  // 59
    "%NULL%",  // 60
    "%NULL%",  // 61
    "%NULL%",  // 62
    "%NULL%",  // 63
    "%SYSLOG_NOT_PWROK_SPS0_ACTION%",  // 64
    "%SYSLOG_NOT_PWROK_SPS1_ACTION%",  // 65
    "%NULL%",  // 66
    "%NULL%",  // 67
    "%SYSLOG_NOT_ACOK_SPS0_ACTION%",  // 68
    "%SYSLOG_NOT_ACOK_SPS1_ACTION%",  // 69
    "%SYSLOG_FAIL_SPS0_ACTION%",  // 70
    "%SYSLOG_FAIL_SPS0_ACTION%",  // 71
    "%NULL%",  // 72
    "%NULL%",  // 73
    "%NULL%",  // 74
    "%NULL%",  // 75
    "%NULL%",  // 76
    "%NULL%",  // 77
    "%NULL%",  // 78
    "%NULL%",  // 79
    "%NULL%",  // 80
    "%NULL%",  // 81
    "%NULL%",  // 82
    "%NULL%",  // 83
    "%NULL%",  // 84
    "%NULL%",  // 85
    "%NULL%",  // 86
};

// Same X-macro list as the English edition with a different helper: each bare name becomes three
// adjacent literals, "%", the stringized name and "%", which the compiler joins into one, so a
// name FOO becomes "%FOO%",. Because both editions expand the one list, entry i here is always the
// key of English trace entry i. The #undef after the table keeps the helper name out of the rest
// of the file.
#define KIV_TRACE_KEY(name) "%" #name "%",
// Entry i is the key of record code 224 + i, so code 240 reads entry 16. At most 32 names fit; a
// shorter list leaves null pointers at the end.
const char* const g_syslog_trace_name[SYSLOG_TRACE_NAMES] = {KIV_SYSLOG_TRACE_NAMES(KIV_TRACE_KEY)};
#undef KIV_TRACE_KEY

// Relative image paths by decoration index. Indexes 0..6 are images under logo/, two of them the
// same file (3 and 5). Indexes 7..46 live under medium/white in five groups of eight that line up
// with the English suffix runs at the same indexes, each listing qmv, disk, fan and ps and then
// the same four with _s. Indexes 47..70 live under small in groups of six per unit, with 52, 58,
// 64 and 70 reusing their group's _e image, then five enc images at 71..75 and hba at 76.
// Extensions differ (gif, png, jpg) and are part of each path; index 24, English "(Alarm)", is
// medium/white/disk_w.gif.
const char* const g_status_decoration[STATUS_DECORATION_SIZE] = {
    "logo/oem_splash1.jpg",  // 0
    "logo/zol_tag.logo_rgb1.gif",  // 1
    "logo/oem_splash2.jpg",  // 2
    "logo/oem_main_logo.gif",  // 3
    "logo/zol_logo_whiteonblue1.jpg",  // 4
    "logo/oem_main_logo.gif",  // 5
    "logo/oem_logo16x16.gif",  // 6
    "medium/white/qmv.gif",  // 7
    "medium/white/disk.gif",  // 8
    "medium/white/fan.gif",  // 9
    "medium/white/ps.gif",  // 10
    "medium/white/qmv_s.gif",  // 11
    "medium/white/disk_s.gif",  // 12
    "medium/white/fan_s.gif",  // 13
    "medium/white/ps_s.gif",  // 14
    "medium/white/qmv_f.gif",  // 15
    "medium/white/disk_f.gif",  // 16
    "medium/white/fan_f.gif",  // 17
    "medium/white/ps_f.gif",  // 18
    "medium/white/qmv_f_s.gif",  // 19
    "medium/white/disk_f_s.gif",  // 20
    "medium/white/fan_f_s.gif",  // 21
    "medium/white/ps_f_s.gif",  // 22
    "medium/white/qmv_w.png",  // 23
    "medium/white/disk_w.gif",  // 24
    "medium/white/fan_w.png",  // 25
    "medium/white/ps_w.png",  // 26
    "medium/white/qmv_w_s.png",  // 27
    "medium/white/disk_w_s.gif",  // 28
    "medium/white/fan_w_s.png",  // 29
    "medium/white/ps_w_s.png",  // 30
    "medium/white/qmv_e.gif",  // 31
    "medium/white/disk_e.gif",  // 32
    "medium/white/fan_e.gif",  // 33
    "medium/white/ps_e.gif",  // 34
    "medium/white/qmv_e_s.gif",  // 35
    "medium/white/disk_e_s.gif",  // 36
    "medium/white/fan_e_s.gif",  // 37
    "medium/white/ps_e_s.gif",  // 38
    "medium/white/qmv_c.png",  // 39
    "medium/white/disk_c.png",  // 40
    "medium/white/fan_c.png",  // 41
    "medium/white/ps_c.png",  // 42
    "medium/white/qmv_c_s.png",  // 43
    "medium/white/disk_c_s.png",  // 44
    "medium/white/fan_c_s.png",  // 45
    "medium/white/ps_c_s.png",  // 46
    "small/qmv.gif",  // 47
    "small/qmv_f.gif",  // 48
    "small/qmv_w.gif",  // 49
    "small/qmv_e.gif",  // 50
    "small/qmv_c.png",  // 51
    "small/qmv_e.gif",  // 52
    "small/disk.gif",  // 53
    "small/disk_f.gif",  // 54
    "small/disk_w.gif",  // 55
    "small/disk_e.gif",  // 56
    "small/disk_c.png",  // 57
    "small/disk_e.gif",  // 58
    "small/fan.gif",  // 59
    "small/fan_f.gif",  // 60
    "small/fan_w.gif",  // 61
    "small/fan_e.gif",  // 62
    "small/fan_c.png",  // 63
    "small/fan_e.gif",  // 64
    "small/ps.gif",  // 65
    "small/ps_f.gif",  // 66
    "small/ps_w.gif",  // 67
    "small/ps_e.gif",  // 68
    "small/ps_c.png",  // 69
    "small/ps_e.gif",  // 70
    "small/enc.gif",  // 71
    "small/enc_f.gif",  // 72
    "small/enc_w.gif",  // 73
    "small/enc_e.gif",  // 74
    "small/enc_c.png",  // 75
    "small/hba.gif",  // 76
};
