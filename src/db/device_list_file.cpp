/*
 * Supplies the built-in list of graphics output devices and writes it out as a new file through
 * the disk interface. The text is one constant, and the writer copies it byte for byte.
 */
#include "db/device_list_file.h"

#include <cstdint>
#include <span>

namespace kestran {

std::string_view bundled_device_list() {
    // The view points at a string literal, so it stays valid for the whole run. Its length is
    // counted up to the first zero byte, so the text must hold none. The blanks inside a
    // description are padding: in "01 SCRN TERMINAL" the ninth character is the T.
    return "; ASSIGN.SYS: THE GRAPHICS OUTPUT DEVICES OF THIS INSTALLATION\r\n"
           "; EACH DEVICE IS THREE LINES: ITS NUMBER / ITS DRIVER / ITS DESCRIPTION\r\n"
           "; THE DESCRIPTION NAMES THE DEVICE FROM ITS NINTH CHARACTER ON\r\n"
           "; DRIVERS: SCREEN  SVG  PNG  PDF  (A FILE DRIVER MAY ADD =NAME WITH ONE RUN OF #)\r\n"
           "\r\n"
           "; DRAWING IN THE TERMINAL\r\n"
           "01\r\n"
           "SCREEN\r\n"
           "\"01 SCRN TERMINAL SCREEN (BRAILLE DOTS)\"\r\n"
           "\r\n"
           "; DRAWINGS AS FILES IN THE CURRENT FOLDER\r\n"
           "02\r\n"
           "SVG=PLOT####.SVG\r\n"
           "\"02 SVG  SVG DRAWING FILE PLOT####.SVG\"\r\n"
           "\r\n"
           "03\r\n"
           "PNG=PLOT####.PNG\r\n"
           "\"03 PNG  PNG PICTURE FILE PLOT####.PNG\"\r\n"
           "\r\n"
           "04\r\n"
           "PDF=PLOT####.PDF\r\n"
           "\"04 PDF  PDF PAGE A4 LANDSCAPE PLOT####\"\r\n"
           "\x1A";
}

bool write_new_device_list(disk& storage, const std::string& path) {
    int handle = -1;
    if (storage.create(path, handle) != disk_status::ok) return false;
    const std::string_view bytes = bundled_device_list();
    const bool written =
        storage.write_bytes(handle, 0,
                            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                          bytes.size())) == disk_status::ok;
    // The close stands first so that it runs even after a refused write; the other order would
    // skip it and leave the handle open.
    return storage.close(handle) == disk_status::ok && written;
}

}  // namespace kestran
