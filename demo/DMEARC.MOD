Demo mode DMEARC: Dme arc onto the final approach course.
