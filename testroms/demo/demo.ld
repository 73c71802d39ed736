/* The demo's program ROM region: 3 MB. The first megabyte is the fixed
 * program at 0x000000; the next two are banks 0 and 1, both seen through
 * the window at 0x200000. Variables live in work RAM and start zeroed;
 * there is no initialised data to copy. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(cart_user)
SECTIONS
{
    .fixed 0x000000 : {
        KEEP(*(.vectors))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(2);
    }
    .bank0 0x200000 : AT(0x100000) { *(.bank0.text) *(.bank0.rodata) }
    .bank1 0x200000 : AT(0x200000) { *(.bank1.rodata) }
    .bss 0x100000 (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    .data : { *(.data .data.*) }
    ASSERT(SIZEOF(.data) == 0, "initialised variables need copying to RAM: make them const or zero")
    ASSERT(SIZEOF(.fixed) <= 0x100000, "fixed program over 1 MB")
    ASSERT(__bss_end <= 0x10F000, "variables reach the stack")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
