/* Depends on upper.c's upper_part, forming one half of a cross-link. */
int upper_part(void);

int lower_part(void) { return upper_part() + 1; }
