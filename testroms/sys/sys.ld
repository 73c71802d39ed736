/* The system ROM sits at 0xC00000; one section, laid out by sys.S itself. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(sys_boot)
SECTIONS
{
    .text 0xC00000 : { *(.text) *(.rodata*) *(.data) }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
