/* A program that does nothing; the tests read only its version resource. */
int main(void) { return 0; }
