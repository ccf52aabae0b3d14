Demo mode COAST: Along the coast from port ellis to gull point.
