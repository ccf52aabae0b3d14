Demo mode ROLL: Slow roll along the coastline.
