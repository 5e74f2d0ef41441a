/* Defines a function that returns zero, for the link-cycle check. */
int part(void) { return 0; }
