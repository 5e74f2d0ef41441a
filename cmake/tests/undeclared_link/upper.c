/* Calls lower.c's lower_part, so the two files link in both directions. */
int lower_part(void);

int upper_part(void) { return 0; }

int upper_total(void) { return lower_part(); }
