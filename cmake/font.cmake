# SPDX-License-Identifier: GPL-3.0-or-later
# The 8x8 font of the virtual CGA adapter comes from Debian's console fonts
# (package console-setup-linux; its console fonts are public domain). The
# PSF1 file holds 256 glyphs in PC character order after a 4-byte header.
set(WAVELOOM_FONT_PSF "/usr/share/consolefonts/Uni2-VGA8.psf.gz" CACHE FILEPATH
    "8x8 PSF1 console font in PC character order")
set(font_raw ${CMAKE_BINARY_DIR}/cga_font.psf)
set(WAVELOOM_FONT_SOURCE ${CMAKE_BINARY_DIR}/cga_font.cpp)

if(NOT EXISTS ${WAVELOOM_FONT_PSF})
  message(FATAL_ERROR "${WAVELOOM_FONT_PSF} is missing: install console-setup-linux")
endif()
execute_process(COMMAND gzip -dc ${WAVELOOM_FONT_PSF} OUTPUT_FILE ${font_raw}
                RESULT_VARIABLE gunzip_result)
if(NOT gunzip_result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${WAVELOOM_FONT_PSF}")
endif()
file(READ ${font_raw} font_header HEX LIMIT 4)
if(NOT font_header MATCHES "^3604..08$")
  message(FATAL_ERROR "${WAVELOOM_FONT_PSF} is not an 8x8 PSF1 font")
endif()
file(READ ${font_raw} font_hex HEX OFFSET 4 LIMIT 2048)
string(REGEX REPLACE "(................)" "    {\\1},\n" font_rows "${font_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," font_rows "${font_rows}")
file(WRITE ${WAVELOOM_FONT_SOURCE}.new
"// Generated from ${WAVELOOM_FONT_PSF} (public domain).\n"
"#include \"platform/cga_adapter.h\"\n\n"
"namespace waveloom {\n\n"
"namespace {\n"
"const std::array<std::array<std::uint8_t, 8>, 256> font = {{\n${font_rows}}};\n"
"}  // namespace\n\n"
"const std::array<std::uint8_t, 8>& glyph(unsigned char c) { return font[c]; }\n\n"
"}  // namespace waveloom\n")
configure_file(${WAVELOOM_FONT_SOURCE}.new ${WAVELOOM_FONT_SOURCE} COPYONLY)
