Demo mode STEEPTRN: Steep turns and slow flight over the reservoir.
