# The ROM set, built from source at build time into ${EMBER_ROM_DIR}.
# Needs Debian's m68k cross tools and z80asm (scripts/setup.sh installs
# them); without them the set is skipped with a warning and the tests that
# need it skip themselves.

set(EMBER_ROM_DIR "${CMAKE_BINARY_DIR}/roms/demo" CACHE INTERNAL "Where the demo's ROM set is built")
set(rom_work "${CMAKE_CURRENT_BINARY_DIR}/work")

find_program(M68K_GCC m68k-linux-gnu-gcc)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(Z80ASM z80asm)
if(NOT M68K_GCC OR NOT M68K_LD OR NOT M68K_OBJCOPY OR NOT Z80ASM)
  message(WARNING "m68k-linux-gnu cross tools or z80asm missing: the demo ROM set is not built (run scripts/setup.sh)")
  return()
endif()

set(src "${CMAKE_CURRENT_SOURCE_DIR}")
set(out "${EMBER_ROM_DIR}")
file(MAKE_DIRECTORY "${out}" "${rom_work}")

# The 68000 C rules: nothing may make a word or long access at an odd
# address (see testroms/demo/hw.h).
set(m68k_cflags -m68000 -O2 -ffreestanding -nostdlib -fno-builtin -fno-store-merging
    -fno-tree-loop-distribute-patterns -fno-pic -fno-pie -fno-stack-protector
    -fno-asynchronous-unwind-tables -Wall -Wextra -Werror)
set(m68k_asflags -m68000 -x assembler-with-cpp -Wa,--register-prefix-optional)

# --- system ROM: assembled at 0xC00000, stored with its words swapped as
# the board's loader expects.
add_custom_command(
  OUTPUT "${out}/sp-s2.sp1"
  COMMAND ${M68K_GCC} ${m68k_asflags} -c "${src}/sys/sys.S" -o "${rom_work}/sys.o"
  COMMAND ${M68K_LD} -z noexecstack -T "${src}/sys/sys.ld" "${rom_work}/sys.o" -o "${rom_work}/sys.elf"
  COMMAND ${M68K_OBJCOPY} -O binary "${rom_work}/sys.elf" "${rom_work}/sys.bin"
  COMMAND romgen pack "${rom_work}/sys.bin" "${out}/sp-s2.sp1" 131072 swap
  DEPENDS romgen "${src}/sys/sys.S" "${src}/sys/sys.ld" "${src}/sys/board.inc"
  COMMENT "System ROM sp-s2.sp1"
  VERBATIM)

add_custom_command(
  OUTPUT "${out}/sfix.sfix" "${out}/000-lo.lo" "${out}/demo-s1.s1" "${out}/demo-c1.c1" "${out}/demo-c2.c2"
         "${out}/demo-v1.v1" "${rom_work}/vrom.inc"
  COMMAND romgen sfix "${out}/sfix.sfix"
  COMMAND romgen lo "${out}/000-lo.lo"
  COMMAND romgen srom "${out}/demo-s1.s1"
  COMMAND romgen crom "${out}/demo-c1.c1" "${out}/demo-c2.c2"
  COMMAND romgen vrom "${out}/demo-v1.v1" "${rom_work}/vrom.inc"
  DEPENDS romgen
  COMMENT "Generated tiles, zoom table and samples"
  VERBATIM)

# --- Z80 programs.
add_custom_command(
  OUTPUT "${out}/sm1.sm1"
  COMMAND ${Z80ASM} -I "${src}/sound" -o "${rom_work}/sm1.bin" "${src}/sound/sm1.z80"
  COMMAND romgen pack "${rom_work}/sm1.bin" "${out}/sm1.sm1" 131072
  DEPENDS romgen "${src}/sound/sm1.z80" "${src}/sound/ymlib.inc"
  COMMENT "System sound program sm1.sm1"
  VERBATIM)
add_custom_command(
  OUTPUT "${out}/demo-m1.m1"
  COMMAND ${Z80ASM} -I "${src}/sound" -I "${rom_work}" -o "${rom_work}/m1.bin" "${src}/sound/m1.z80"
  COMMAND romgen pack "${rom_work}/m1.bin" "${out}/demo-m1.m1" 131072
  DEPENDS romgen "${src}/sound/m1.z80" "${src}/sound/ymlib.inc" "${rom_work}/vrom.inc"
  COMMENT "Demo sound driver demo-m1.m1"
  VERBATIM)

# --- the demo's program: C and assembly, 3 MB (1 MB fixed, two 1 MB banks).
set(demo_c main banked)
set(demo_s crt0 fx libgcc)
set(demo_objs)
set(demo_cmds)
foreach(f ${demo_c})
  list(APPEND demo_cmds COMMAND ${M68K_GCC} ${m68k_cflags} -c "${src}/demo/${f}.c" -o "${rom_work}/${f}.o")
  list(APPEND demo_objs "${rom_work}/${f}.o")
endforeach()
foreach(f ${demo_s})
  list(APPEND demo_cmds COMMAND ${M68K_GCC} ${m68k_asflags} -c "${src}/demo/${f}.S" -o "${rom_work}/${f}.o")
  list(APPEND demo_objs "${rom_work}/${f}.o")
endforeach()
file(GLOB demo_deps "${src}/demo/*.c" "${src}/demo/*.h" "${src}/demo/*.S" "${src}/demo/*.ld")
add_custom_command(
  OUTPUT "${out}/demo-p1.p1" "${out}/demo-p2.sp2"
  ${demo_cmds}
  COMMAND ${M68K_LD} -z noexecstack -T "${src}/demo/demo.ld" ${demo_objs} -o "${rom_work}/demo.elf"
  COMMAND ${M68K_OBJCOPY} -O binary --gap-fill 0xFF "${rom_work}/demo.elf" "${rom_work}/demo.bin"
  COMMAND romgen pack "${rom_work}/demo.bin" "${out}/demo-p1.p1" 0x100000 swap take=0x100000
  COMMAND romgen pack "${rom_work}/demo.bin" "${out}/demo-p2.sp2" 0x200000 swap skip=0x100000
  DEPENDS romgen ${demo_deps} "${src}/sys/board.inc"
  COMMENT "Demo program demo-p1.p1, demo-p2.sp2"
  VERBATIM)

add_custom_target(demo_roms ALL DEPENDS
  "${out}/sp-s2.sp1" "${out}/sfix.sfix" "${out}/000-lo.lo" "${out}/sm1.sm1"
  "${out}/demo-p1.p1" "${out}/demo-p2.sp2" "${out}/demo-c1.c1" "${out}/demo-c2.c2"
  "${out}/demo-s1.s1" "${out}/demo-m1.m1" "${out}/demo-v1.v1")
if(TARGET demo)
  add_dependencies(demo demo_roms)
endif()
