// Writes the QEMU PC's log drive: make_log_image FILE RECORDS.
#include <cstdio>
#include <cstdlib>

#include "sim/drive/log_image.h"
#include "tests/pc/pc_drive.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 0) {
    std::fprintf(stderr, "usage: make_log_image FILE RECORDS\n");
    return 2;
  }
  if (!sim::write_image_file(argv[1], pc_drive::log_image(std::atoi(argv[2])))) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
