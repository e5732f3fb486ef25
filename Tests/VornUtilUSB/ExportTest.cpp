// The numbers applications link against by ordinal: every export resolves by
// its ordinal to the same function as by its name.
#include <iterator>

#include "UtilTestSupport.h"

namespace {

// In ordinal order, from 1.
const char* const kExports[] = {
    "VornUtil_Init",
    "VornUtil_Fini",
    "Vstart_timer",
    "Vread_timer",
    "Vread_Utimer",
    "Timer",
    "Mtimer",
    "Utimer",
    "Vpix",
    "Vcross",
    "Vdraw",
    "Vdraw_h",
    "Vdraw_v",
    "Vrectangle",
    "Vpolygon",
    "Vcircle",
    "Vellipse",
    "Vchange_line",
    "Text_disp",
    "Disp_int",
    "Disp_real",
    "Vset_disp_ratio",
    "Vget_img_pos_double",
    "Vget_disp_pos_double",
    "Vget_img_pos_int",
    "Vget_disp_pos_int",
    "Vget_img_pos_rect",
    "Vget_disp_pos_rect",
    "Vget_paramr",
    "Vset_paramr",
    "Vget_parami",
    "Vset_parami",
    "Read_IniFile_Int",
    "Read_IniFile_Hex",
    "Read_IniFile_Double",
    "Read_IniFile_Rect",
    "Read_IniFile_Str",
    "Write_IniFile_Int",
    "Write_IniFile_Hex",
    "Write_IniFile_Double",
    "Write_IniFile_Rect",
    "Write_IniFile_Str",
    "Dtoi45",
    "Set_IniFilePath",
    "Get_IniFilePath",
    "VornUtil_DrawLine",
    "VornUtil_DrawRectangle",
    "VornUtil_DrawCircle",
    "VornUtil_DrawCross",
    "VornUtil_DrawPoint",
    "VornUtil_DrawText",
    "VornUtil_DrawClear",
    "VornUtil_Paint",
    "VornUtil_SetAbsoluteIniPath",
    "VornUtil_SetRelativeIniPath",
    "VornUtil_SetIniSection",
    "VornUtil_ReadIniData_Int",
    "VornUtil_ReadIniData_Hex",
    "VornUtil_ReadIniData_HexArray8",
    "VornUtil_ReadIniData_HexArray16",
    "VornUtil_ReadIniData_Double",
    "VornUtil_ReadIniData_RECT",
    "VornUtil_ReadIniData_POINT",
    "VornUtil_ReadIniData_Str",
    "VornUtil_WriteIniData_Int",
    "VornUtil_WriteIniData_Hex",
    "VornUtil_WriteIniData_HexArray8",
    "VornUtil_WriteIniData_HexArray16",
    "VornUtil_WriteIniData_Double",
    "VornUtil_WriteIniData_RECT",
    "VornUtil_WriteIniData_POINT",
    "VornUtil_WriteIniData_Str",
    "VornUtil_SetDrawNumMax",
    "VornUtil_GetDrawNumMax",
};

// The table must hold exactly 74 names. Each name must resolve, and ordinal i + 1 must give the
// same address as the name at index i.
TEST(Exports, SeventyFourNamesAtTheirOrdinals) {
  ASSERT_EQ(std::size(kExports), 74u);
  // GetModuleHandleA only finds a DLL that is already loaded, so the test program must have loaded
  // the library before this runs.
  HMODULE dll = GetModuleHandleA("VornUtilUSB_x64.dll");
  ASSERT_NE(dll, nullptr);
  for (size_t i = 0; i < std::size(kExports); ++i) {
    FARPROC byName = GetProcAddress(dll, kExports[i]);
    EXPECT_NE(byName, nullptr) << kExports[i];
    // MAKEINTRESOURCEA puts the number in the low word with a zero high word, which GetProcAddress
    // takes as an ordinal rather than a name.
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(i + 1)), byName) << kExports[i] << " @" << i + 1;
  }
  // One past the last ordinal must not resolve, so nothing is exported beyond the 74 listed.
  EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(75)), nullptr);
}

}  // namespace
