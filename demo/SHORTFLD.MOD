Demo mode SHORTFLD: Short-field landing on the grass strip at hollow farm.
