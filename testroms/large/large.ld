/* The large workload's program ROM: 1 MB at 0x000000, code and constant
 * data; variables in work RAM, zeroed at start. */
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
    .bss 0x100000 (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    .data : { *(.data .data.*) }
    ASSERT(SIZEOF(.data) == 0, "initialised variables need copying to RAM: make them const or zero")
    ASSERT(SIZEOF(.fixed) <= 0x100000, "program over 1 MB")
    ASSERT(__bss_end <= 0x10F000, "variables reach the stack")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
